/*
 * Turns a Value tree into compact JSON text, and holds the Value members that convert to double
 * and look up a key. A call to write starts an empty string, and write_to appends to it, choosing
 * the form by the alternative the variant holds and calling itself for the elements of arrays and
 * objects. Strings, object keys included, pass through write_string and doubles through write_f64.
 * Members come out in the iteration order of the object, and the recursion goes as deep as the
 * value is nested.
 */
#include "tavorin/diagnostics/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tavorin::json {

// JSON has no spelling for NaN or infinity, so such a number becomes null here and is no longer a
// number to as_f64.
Value::Value(double d) {
  if (std::isfinite(d)) {
    v = d;
  } else {
    v = nullptr;
  }
}

// Integers above 2^53 may be rounded by the conversion. When the value is no number, out is left
// untouched.
bool Value::as_f64(double& out) const {
  if (auto* u = std::get_if<std::uint64_t>(&v)) {
    out = static_cast<double>(*u);
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    out = static_cast<double>(*i);
  } else if (auto* d = std::get_if<double>(&v)) {
    out = *d;
  } else {
    return false;
  }
  return true;
}

// Null means either that this is no object or that the key is absent. The pointer refers into the
// object itself, so it lasts only as long as that member does.
const Value* Value::find(std::string_view key) const {
  const auto* o = as_object();
  if (!o) return nullptr;
  // A small object (a row of a table, most often) is looked through in order: a member
  // whose key differs in length costs no comparison of bytes, where the search of the
  // tree compares bytes at every step.
  constexpr std::size_t kScan = 8;
  if (o->size() <= kScan) {
    for (const auto& [name, value] : *o) {
      // The test for an empty key keeps memcmp from being handed the null data pointer of a
      // default string_view.
      if (name.size() == key.size() && (key.empty() || std::memcmp(name.data(), key.data(), key.size()) == 0)) {
        return &value;
      }
    }
    return nullptr;
  }
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

void write_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // The bytes are taken unsigned so that those of UTF-8 sequences, 0x80 and up, pass through
  // unchanged; as negative chars they would fall below 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {  // never built by Value(double); kept safe for direct callers
    out += "null";
    return;
  }
  // Shortest round-trip digits and decimal exponent, from the scientific form.
  char buf[64];
  // For 1234.5 this gives 1.2345e+03, from which the digits 12345 and the exponent 3 are taken.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool neg = false;
  if (!sci.empty() && sci.front() == '-') {
    neg = true;
    sci.remove_prefix(1);
  }
  auto epos = sci.find('e');
  std::string_view mant = sci.substr(0, epos);
  int exp10 = 0;
  // The plus sign is stepped over because from_chars accepts a minus but no plus.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (neg) out.push_back('-');
  double mag = std::fabs(v);
  if (mag == 0.0 || (mag >= 1e-5 && mag < 1e16)) {
    // Plain notation: the point sits after digit number exp10 + 1.
    if (mag == 0.0) {
      // The sign is already written, so negative zero comes out as -0.0.
      out += "0.0";
      return;
    }
    int point = exp10 + 1;
    if (point <= 0) {
      // 0.002 has the digit 2 and exponent -3, so point is -2 and two zeros go between the point
      // and the digit.
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      // 100 has the digit 1 and point 3, so two zeros are added. The closing .0 marks the number
      // as a double, so that it does not read back as an integer.
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(point));
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  // The exponent is written without padding: 1e-7, where to_chars gives 1e-07.
  out += std::to_string(exp10 < 0 ? -exp10 : exp10);
}

void write_to(std::string& out, const Value& value) {
  struct Writer {
    std::string& out;
    void operator()(std::nullptr_t) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::uint64_t u) const { out += std::to_string(u); }
    void operator()(std::int64_t i) const { out += std::to_string(i); }
    void operator()(double d) const { write_f64(out, d); }
    void operator()(const std::string& s) const { write_string(out, s); }
    void operator()(const Array& a) const {
      out.push_back('[');
      bool first = true;
      for (const auto& e : a) {
        if (!first) out.push_back(',');
        first = false;
        write_to(out, e);
      }
      out.push_back(']');
    }
    void operator()(const Object& o) const {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : o) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, k);
        out.push_back(':');
        write_to(out, e);
      }
      out.push_back('}');
    }
  };
  std::visit(Writer{out}, value.v);
}

std::string write(const Value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

}  // namespace tavorin::json
