// The JSON value tree every JSON text of the library is built from, and the one
// compact writer that turns it into text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavorin::json {

struct Value;
using Array = std::vector<Value>;
// Members sorted by key in ascending byte order; each key once.
using Object = std::map<std::string, Value, std::less<>>;

struct Value {
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;
  Storage v;

  Value() : v(nullptr) {}
  Value(std::nullptr_t) : v(nullptr) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(static_cast<std::int64_t>(i)) {}
  Value(long i) : v(static_cast<std::int64_t>(i)) {}
  Value(long long i) : v(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : v(static_cast<std::uint64_t>(i)) {}
  Value(unsigned long i) : v(static_cast<std::uint64_t>(i)) {}
  Value(unsigned long long i) : v(static_cast<std::uint64_t>(i)) {}
  // A float that is not finite cannot be written as a JSON number: it becomes null.
  Value(double d);
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
  bool is_bool() const { return std::holds_alternative<bool>(v); }
  bool is_number() const {
    return std::holds_alternative<std::uint64_t>(v) || std::holds_alternative<std::int64_t>(v) ||
           std::holds_alternative<double>(v);
  }
  bool is_string() const { return std::holds_alternative<std::string>(v); }
  bool is_array() const { return std::holds_alternative<Array>(v); }
  bool is_object() const { return std::holds_alternative<Object>(v); }

  const std::string* as_string() const { return std::get_if<std::string>(&v); }
  const Array* as_array() const { return std::get_if<Array>(&v); }
  const Object* as_object() const { return std::get_if<Object>(&v); }
  Array* as_array() { return std::get_if<Array>(&v); }
  Object* as_object() { return std::get_if<Object>(&v); }
  // The number as a 64-bit float, or nullptr-like false when it is not a number.
  bool as_f64(double& out) const;

  // Member of an object, or nullptr when this is not an object or has no such key.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;
};

// Compact text: no white space, members in key order, the JSON escapes and no others,
// floats in their shortest round-trip form (256.0, 0.00001, 1e+16, 5e-324, -0.0).
std::string write(const Value& value);
void write_to(std::string& out, const Value& value);

// The float forms of `write` on their own.
void write_f64(std::string& out, double v);
void write_string(std::string& out, std::string_view s);

}  // namespace tavorin::json
