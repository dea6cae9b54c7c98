/*
 * Checks params values against their definitions, and the definitions themselves for settings that
 * are ignored. `object` and `value_of` call each other down the nested values, pushing one step
 * before going into a member or item and popping it after, so the step stack matches the current
 * position whenever a path is spelled. Small helpers turn a broken type, range, length or enum
 * rule into a diagnostic. The definitions walk is separate: it reads only schemas and passes its
 * path as a string.
 */
#include "validate/schema.h"

#include <fmt/format.h>

#include "validate/collect.h"

namespace tavorin::core::validate {

using definitions::SchemaType;
using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;

namespace {

constexpr std::string_view kBelow = "below minimum";
constexpr std::string_view kAbove = "above maximum";
// Besides being the message's word, this picks the length limits in `check_length`; any other kind
// gets the item limits.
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
  // `é` is the bytes C3 A9: C3 masks to C0 and counts, A9 masks to 80 and doesn't, so the result
  // is 1.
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
  // Both limits are inclusive: with a minimum of 5, 5 passes and 4 is reported as below 5.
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

// Accepts the three forms a JSON number is held in; any other value returns false and leaves `out`
// alone.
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
  // The items of a list keep the list's own path, as a schema has no index to name.
  if (node.items) quality_walk(path, *node.items, out);
}

// The walk keeps the steps from its start to the value it stands at, a member's name or
// an item's index each, and spells them into a path only when a finding names one: a
// value that passes its checks costs no path at all.
class PathWalk {
 public:
  // `start` is kept as a view, so its text must outlive the walk; the callers below use the walk
  // within a single expression.
  PathWalk(std::string_view start, Diagnostics& out) : start_(start), out_(out) { steps_.reserve(kSteps); }

  // `prefixed`: the object has a path of its own (every object but the root).
  void object(const std::vector<std::string>& required, const Properties& properties, const json::Object& object,
              bool prefixed) {
    for (const auto& name : required) {
      auto it = object.find(name);
      // A null counts as missing here, while an empty string counts as present.
      if (it == object.end() || it->second.is_null()) {
        steps_.push_back({name, 0, prefixed, false});
        out_.push(Diagnostic::make(DiagnosticCode::ParamsMissingRequired).arg("key", path()));
        steps_.pop_back();
      }
    }
    // Members and properties are both in key order: one pass over the two finds each
    // member's declaration.
    auto declared = properties.begin();
    // With properties a and c and members b and c, the cursor moves to c at b and reports b as
    // unknown, then matches c. Unsorted input would break this, since the cursor never goes back.
    for (const auto& [name, value] : object) {
      steps_.push_back({name, 0, prefixed, false});
      while (declared != properties.end() && declared->first < name) ++declared;
      if (declared == properties.end() || declared->first != name) {
        out_.push(Diagnostic::make(DiagnosticCode::ParamsUnknownKey).arg("key", path()));
      } else {
        value_of(declared->second, value);
      }
      steps_.pop_back();
    }
  }

  void value_of(const Schema& schema, const json::Value& value) {
    // A null is treated as not given: `object` has already reported it if the member is required,
    // so nothing is said twice.
    if (value.is_null()) return;
    // An empty string passes for every type, even number, and isn't held to a minimum length or an
    // enum.
    if (const std::string* s = value.as_string(); s && s->empty()) return;
    // A `break` goes on to the enum test at the end; a `return` skips it, as a wrong type, an
    // object or an array does.
    switch (schema.type) {
      case SchemaType::String: {
        const std::string* s = value.as_string();
        if (!s) return mismatch(path(), schema.type, value, out_);
        if (schema.min_length || schema.max_length) check_length(path(), kLength, characters(*s), schema, out_);
        break;
      }
      case SchemaType::Number:
      case SchemaType::Integer: {
        double number = 0;
        // The test is on the stored form, so 2.0 held as a double fails an integer schema though
        // it has no fraction.
        const bool integral = !std::holds_alternative<double>(value.v);
        if (!as_number(value, number) || (schema.type == SchemaType::Integer && !integral)) {
          return mismatch(path(), schema.type, value, out_);
        }
        if (schema.minimum || schema.maximum) check_range(path(), schema, number, out_);
        break;
      }
      case SchemaType::Boolean:
        if (!value.is_bool()) return mismatch(path(), schema.type, value, out_);
        break;
      case SchemaType::Object: {
        const json::Object* obj = value.as_object();
        if (!obj) return mismatch(path(), schema.type, value, out_);
        return object(schema.required, schema.properties, *obj, true);
      }
      case SchemaType::Array: {
        const json::Array* arr = value.as_array();
        if (!arr) return mismatch(path(), schema.type, value, out_);
        if (schema.min_items || schema.max_items) check_length(path(), kItems, arr->size(), schema, out_);
        if (!schema.items) return;
        for (std::size_t i = 0; i < arr->size(); ++i) {
          steps_.push_back({{}, i, false, true});
          value_of(*schema.items, (*arr)[i]);
          steps_.pop_back();
        }
        return;
      }
    }
    if (schema.enum_) check_enum(path(), schema, value, out_);
  }

 private:
  // A member of the root is named alone; any other follows its object's path and a dot.
  // An item (no name) follows its list's path as "[i]".
  struct Step {
    std::string_view name;
    std::size_t index;
    bool dotted;
    bool item;
  };

  // Rebuilds the text from the start into one reused buffer, so a returned path lasts until the
  // next call. From the root, the steps `rows`, item 2 and `name` give `rows[2].name`.
  const std::string& path() {
    spelled_.assign(start_);
    for (const Step& s : steps_) {
      if (s.item) {
        append_index(spelled_, s.index);
      } else {
        if (s.dotted) spelled_ += '.';
        spelled_ += s.name;
      }
    }
    return spelled_;
  }

  // Room for the steps of params nested this deep, taken once; deeper ones grow it.
  static constexpr std::size_t kSteps = 16;

  std::string_view start_;
  std::vector<Step> steps_;
  std::string spelled_;
  Diagnostics& out_;
};

}  // namespace

void check_object(std::optional<std::string_view> prefix, const std::vector<std::string>& required,
                  const Properties& properties, const json::Object& object, Diagnostics& out) {
  // An absent prefix and an empty one differ: only the absent one names members without a leading
  // dot. With `order`, member `id` becomes `order.id`; with none, `id`.
  PathWalk(prefix.value_or(std::string_view()), out).object(required, properties, object, prefix.has_value());
}

void check_value(const std::string& key, const Schema& schema, const json::Value& value, Diagnostics& out) {
  // No step is pushed, so a finding on the value itself is named by `key` alone.
  PathWalk(key, out).value_of(schema, value);
}

void check_definitions_quality(const Definitions& definitions, Diagnostics& out) {
  // Each top-level name starts a path of its own, so a child is reported as `name.child`.
  for (const auto& [name, node] : definitions.properties) quality_walk(name, node, out);
}

}  // namespace tavorin::core::validate
