#include "validate/schema.h"

#include <fmt/format.h>

#include <iterator>

namespace tavorin::core::validate {

using definitions::SchemaType;
using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;

namespace {

constexpr std::string_view kBelow = "below minimum";
constexpr std::string_view kAbove = "above maximum";
constexpr std::string_view kLength = "length";
constexpr std::string_view kItems = "items";

std::string_view kind_word(const json::Value& v) {
  if (v.is_null()) return "null";
  if (v.is_bool()) return "boolean";
  if (v.is_number()) return "number";
  if (v.is_string()) return "string";
  if (v.is_array()) return "array";
  return "object";
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::uint64_t characters(std::string_view s) {
  std::uint64_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void mismatch(const std::string& key, SchemaType expected, const json::Value& value, Diagnostics& out) {
  out.push(Diagnostic::make(DiagnosticCode::ParamsTypeMismatch)
               .arg("key", key)
               .arg("expected", definitions::schema_type_name(expected))
               .arg("actual", kind_word(value)));
}

void check_range(const std::string& key, const Schema& schema, double number, Diagnostics& out) {
  std::string_view relation;
  double limit = 0;
  if (schema.minimum && number < *schema.minimum) {
    relation = kBelow;
    limit = *schema.minimum;
  } else if (schema.maximum && number > *schema.maximum) {
    relation = kAbove;
    limit = *schema.maximum;
  } else {
    return;
  }
  out.push(Diagnostic::make(DiagnosticCode::ParamsOutOfRange)
               .arg("key", key)
               .arg("value", number)
               .arg("relation", relation)
               .arg("limit", limit));
}

void check_length(const std::string& key, std::string_view kind, std::uint64_t count, const Schema& schema,
                  Diagnostics& out) {
  const bool text = kind == kLength;
  const auto& lower = text ? schema.min_length : schema.min_items;
  const auto& upper = text ? schema.max_length : schema.max_items;
  std::string_view relation;
  std::uint64_t limit = 0;
  if (lower && count < *lower) {
    relation = kBelow;
    limit = *lower;
  } else if (upper && count > *upper) {
    relation = kAbove;
    limit = *upper;
  } else {
    return;
  }
  out.push(Diagnostic::make(DiagnosticCode::ParamsLengthOutOfRange)
               .arg("key", key)
               .arg("kind", kind)
               .arg("count", count)
               .arg("relation", relation)
               .arg("limit", limit));
}

void check_enum(const std::string& key, const Schema& schema, const json::Value& value, Diagnostics& out) {
  if (!schema.enum_) return;
  for (const auto& e : *schema.enum_) {
    if (e.value() == value) return;
  }
  out.push(Diagnostic::make(DiagnosticCode::ParamsEnumMismatch).arg("key", key));
}

bool as_number(const json::Value& v, double& out) {
  if (const auto* u = std::get_if<std::uint64_t>(&v.v)) {
    out = static_cast<double>(*u);
  } else if (const auto* i = std::get_if<std::int64_t>(&v.v)) {
    out = static_cast<double>(*i);
  } else if (const auto* f = std::get_if<double>(&v.v)) {
    out = *f;
  } else {
    return false;
  }
  return true;
}

void quality_walk(const std::string& path, const Schema& node, Diagnostics& out) {
  const auto [field_type, ignored] = node.mapped();
  if (ignored) {
    out.push(Diagnostic::make(DiagnosticCode::DefinitionsFormatIgnored)
                 .arg("key", path)
                 .arg("format", *node.format)
                 .arg("type", definitions::schema_type_name(node.type)));
  }
  if (field_type != catalog::FieldType::String && node.enum_) {
    for (const auto& e : *node.enum_) {
      if (!e.labeled()) continue;
      out.push(Diagnostic::make(DiagnosticCode::DefinitionsEnumLabelsIgnored)
                   .arg("key", path)
                   .arg("type", catalog::field_type_name(field_type)));
      break;
    }
  }
  for (const auto& [name, child] : node.properties) quality_walk(fmt::format("{}.{}", path, name), child, out);
  if (node.items) quality_walk(path, *node.items, out);
}

// The walk keeps one path buffer: each member or item appends its step, is checked, and
// the buffer is cut back, so a value costs a path of its own only when a finding names it.
class PathWalk {
 public:
  PathWalk(std::string start, Diagnostics& out) : path_(std::move(start)), out_(out) {}

  // `prefixed`: the object has a path of its own (every object but the root).
  void object(const std::vector<std::string>& required, const Properties& properties, const json::Object& object,
              bool prefixed) {
    const std::size_t base = path_.size();
    for (const auto& name : required) {
      auto it = object.find(name);
      if (it == object.end() || it->second.is_null()) {
        member(base, name, prefixed);
        out_.push(Diagnostic::make(DiagnosticCode::ParamsMissingRequired).arg("key", path_));
        path_.resize(base);
      }
    }
    for (const auto& [name, value] : object) {
      member(base, name, prefixed);
      auto declared = properties.find(name);
      if (declared == properties.end()) {
        out_.push(Diagnostic::make(DiagnosticCode::ParamsUnknownKey).arg("key", path_));
      } else {
        value_of(declared->second, value);
      }
      path_.resize(base);
    }
  }

  void value_of(const Schema& schema, const json::Value& value) {
    if (value.is_null()) return;
    if (const std::string* s = value.as_string(); s && s->empty()) return;
    switch (schema.type) {
      case SchemaType::String: {
        const std::string* s = value.as_string();
        if (!s) return mismatch(path_, schema.type, value, out_);
        check_length(path_, kLength, characters(*s), schema, out_);
        break;
      }
      case SchemaType::Number:
      case SchemaType::Integer: {
        double number = 0;
        const bool integral = !std::holds_alternative<double>(value.v);
        if (!as_number(value, number) || (schema.type == SchemaType::Integer && !integral)) {
          return mismatch(path_, schema.type, value, out_);
        }
        check_range(path_, schema, number, out_);
        break;
      }
      case SchemaType::Boolean:
        if (!value.is_bool()) return mismatch(path_, schema.type, value, out_);
        break;
      case SchemaType::Object: {
        const json::Object* obj = value.as_object();
        if (!obj) return mismatch(path_, schema.type, value, out_);
        return object(schema.required, schema.properties, *obj, true);
      }
      case SchemaType::Array: {
        const json::Array* arr = value.as_array();
        if (!arr) return mismatch(path_, schema.type, value, out_);
        check_length(path_, kItems, arr->size(), schema, out_);
        if (!schema.items) return;
        const std::size_t base = path_.size();
        for (std::size_t i = 0; i < arr->size(); ++i) {
          fmt::format_to(std::back_inserter(path_), "[{}]", i);
          value_of(*schema.items, (*arr)[i]);
          path_.resize(base);
        }
        return;
      }
    }
    check_enum(path_, schema, value, out_);
  }

 private:
  // A member of the root is named alone; any other is its object's path, a dot, its name.
  void member(std::size_t base, std::string_view name, bool prefixed) {
    path_.resize(base);
    if (prefixed) path_ += '.';
    path_ += name;
  }

  std::string path_;
  Diagnostics& out_;
};

}  // namespace

void check_object(std::optional<std::string_view> prefix, const std::vector<std::string>& required,
                  const Properties& properties, const json::Object& object, Diagnostics& out) {
  PathWalk(prefix ? std::string(*prefix) : std::string(), out)
      .object(required, properties, object, prefix.has_value());
}

void check_value(const std::string& key, const Schema& schema, const json::Value& value, Diagnostics& out) {
  PathWalk(key, out).value_of(schema, value);
}

void check_definitions_quality(const Definitions& definitions, Diagnostics& out) {
  for (const auto& [name, node] : definitions.properties) quality_walk(name, node, out);
}

}  // namespace tavorin::core::validate
