// std::expected for every compiler the project builds with.
//
// GCC 12's libstdc++ has std::expected. The fuzz build uses clang 14, which reads the
// same libstdc++ headers but lacks the language support <expected> requires, so there
// this header supplies a compatible std::expected of its own: the subset the code base
// uses (construction, access, value_or). GCC 12 has no monadic operations, so
// neither has this one.
#pragma once

#include <expected>

#if !defined(__cpp_lib_expected)

#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace std {

// The error side of an expected, in a type of its own so that a failure can be told from a value
// even where T and E are the same type. Returning one from a function selects the error
// constructors of expected below.
template <class E>
class unexpected {
 public:
  // The constraints keep this forwarding constructor away from an argument that is itself an
  // unexpected, or the in_place tag. Without them it would compete with the copy constructor and
  // with the in-place form.
  template <class Err = E>
    requires(!is_same_v<remove_cvref_t<Err>, unexpected> && !is_same_v<remove_cvref_t<Err>, in_place_t> &&
             is_constructible_v<E, Err>)
  constexpr explicit unexpected(Err&& e) : e_(std::forward<Err>(e)) {}
  template <class... Args>
  constexpr explicit unexpected(in_place_t, Args&&... args) : e_(std::forward<Args>(args)...) {}
  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  // On an rvalue the error is offered for moving, which lets the converting constructors of
  // expected take it over without a copy.
  constexpr E&& error() && noexcept { return std::move(e_); }
  constexpr const E&& error() const&& noexcept { return std::move(e_); }
  template <class E2>
  friend constexpr bool operator==(const unexpected& a, const unexpected<E2>& b) {
    return a.error() == b.error();
  }

 private:
  E e_;
};
// Deduces E from an argument taken by value, so a string literal gives a const char* and not an
// array.
template <class E>
unexpected(E) -> unexpected<E>;

struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <class E>
class bad_expected_access : public exception {
 public:
  explicit bad_expected_access(E e) : e_(std::move(e)) {}
  const char* what() const noexcept override { return "bad access to std::expected without expected value"; }
  const E& error() const& noexcept { return e_; }

 private:
  E e_;
};

// Holds T at index 0 or E at index 1 of a variant. Construction and access go by index and not by
// type, so T and E may be the same type. operator*, operator-> and error() presuppose the matching
// state, so callers test has_value() first.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected()
    requires is_default_constructible_v<T>
      : s_(in_place_index<0>) {}
  // The exclusions leave copies, the two tags and an unexpected<E> to the other constructors.
  // Without the first of them a non-const expected would match this constructor better than the
  // copy constructor.
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
             !is_same_v<remove_cvref_t<U>, unexpect_t> &&
             !is_same_v<remove_cvref_t<U>, unexpected<E>> && is_constructible_v<T, U>)
  constexpr expected(U&& v) : s_(in_place_index<0>, std::forward<U>(v)) {}
  // The error may come as another type G that E can be built from, such as a const char* for a
  // std::string.
  template <class G>
  constexpr expected(const unexpected<G>& u) : s_(in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : s_(in_place_index<1>, std::move(u).error()) {}
  template <class... Args>
  constexpr explicit expected(in_place_t, Args&&... args) : s_(in_place_index<0>, std::forward<Args>(args)...) {}
  template <class... Args>
  constexpr explicit expected(unexpect_t, Args&&... args) : s_(in_place_index<1>, std::forward<Args>(args)...) {}

  constexpr bool has_value() const noexcept { return s_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // get_if gives null while the error is held, so dereferencing in that state is undefined
  // behaviour.
  constexpr T& operator*() & noexcept { return *std::get_if<0>(&s_); }
  constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&s_); }
  constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&s_)); }
  constexpr T* operator->() noexcept { return std::get_if<0>(&s_); }
  constexpr const T* operator->() const noexcept { return std::get_if<0>(&s_); }

  // The first star turns `this` into the object and the second calls operator*, which check() must
  // precede.
  constexpr T& value() & { check(); return **this; }
  constexpr const T& value() const& { check(); return **this; }
  constexpr T&& value() && { check(); return std::move(**this); }

  constexpr E& error() & noexcept { return *std::get_if<1>(&s_); }
  constexpr const E& error() const& noexcept { return *std::get_if<1>(&s_); }
  constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&s_)); }

  // The fallback is converted to T only when the error is held. This overload copies the held
  // value; the rvalue one moves it out.
  template <class U>
  constexpr T value_or(U&& d) const& { return has_value() ? **this : static_cast<T>(std::forward<U>(d)); }
  template <class U>
  constexpr T value_or(U&& d) && { return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(d)); }

  template <class... Args>
  constexpr T& emplace(Args&&... args) { return s_.template emplace<0>(std::forward<Args>(args)...); }

  template <class T2, class E2>
  friend constexpr bool operator==(const expected& a, const expected<T2, E2>& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() ? *a == *b : a.error() == b.error();
  }
  // Compares with a bare value. Types that have a nested unexpected_type, as both expected
  // templates do, are kept out, so that two expecteds go to the overload above.
  template <class U>
    requires(!requires { typename U::unexpected_type; })
  friend constexpr bool operator==(const expected& a, const U& v) {
    return a.has_value() && *a == v;
  }
  template <class E2>
  friend constexpr bool operator==(const expected& a, const unexpected<E2>& u) {
    return !a.has_value() && a.error() == u.error();
  }

 private:
  // An error state ends the program here; no exception leaves value().
  void check() const {
    if (!has_value()) std::terminate();
  }
  variant<T, E> s_;
};

// With no value to store, success is the absence of an error, an empty optional. has_value() is
// therefore the reverse of the optional's own, and a default-constructed object is a success.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected() noexcept = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(in_place, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(in_place, std::move(u).error()) {}
  constexpr explicit expected(in_place_t) noexcept {}
  template <class... Args>
  constexpr explicit expected(unexpect_t, Args&&... args) : e_(in_place, std::forward<Args>(args)...) {}

  constexpr bool has_value() const noexcept { return !e_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_value()) std::terminate();
  }
  constexpr E& error() & noexcept { return *e_; }
  constexpr const E& error() const& noexcept { return *e_; }
  constexpr E&& error() && noexcept { return std::move(*e_); }
  constexpr void emplace() noexcept { e_.reset(); }

 private:
  optional<E> e_;
};

}  // namespace std

#endif
