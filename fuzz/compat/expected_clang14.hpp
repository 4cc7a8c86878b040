// Workaround, fuzz build only: std::expected for clang < 16 on libstdc++ 12.
//
// libstdc++ 12's <expected> needs C++20 conditionally trivial special members (P0848), which clang
// implements from version 16 on; with clang 14 (Debian 12) the header either hides itself
// (__cpp_concepts < 202002) or fails to compile. The fuzz build force-includes this file in every C++
// source (fuzz/CMakeLists.txt), so the launcher's own code compiles unchanged with clang 14.
// It provides the subset of std::expected the launcher uses, on top of std::variant.
// Remove it once the fuzz build uses clang 16 or newer (Debian 13 ships clang 19).
#pragma once

#include <version>  // defines __GLIBCXX__

#if defined(__clang__) && __clang_major__ < 16 && defined(__GLIBCXX__) && __cplusplus > 202002L

// Must come before the includes below and before any source's own <expected>: that header tests
// this name as its include guard, so defining it later would let both sets of templates exist and
// clash.
#define _GLIBCXX_EXPECTED 1  // libstdc++'s own <expected> becomes empty

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Marks a value as an error, so that expected can tell failure from success even when T and E are
// the same type.
template <class E>
class unexpected {
 public:
  // The constraints keep this greedy template from beating the copy constructor when a non-const
  // unexpected is copied.
  template <class G = E>
    requires(!is_same_v<remove_cvref_t<G>, unexpected> && !is_same_v<remove_cvref_t<G>, in_place_t> &&
             is_constructible_v<E, G>)
  constexpr explicit unexpected(G&& g) : e_(std::forward<G>(g)) {}

  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  constexpr E&& error() && noexcept { return std::move(e_); }
  constexpr const E&& error() const&& noexcept { return std::move(e_); }

  template <class G>
  friend constexpr bool operator==(const unexpected& a, const unexpected<G>& b) {
    return a.error() == b.error();
  }

 private:
  E e_;
};

// Lets E be deduced from the argument, which the constructor's own G cannot do. Taking it by value
// decays arrays: unexpected("x") has E = const char*, which expected<T, std::string> then
// converts.
template <class E>
unexpected(E) -> unexpected<E>;

struct unexpect_t {
  // Explicit, so a bare {} cannot turn into the tag and select the error constructor.
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

// Thrown by value() when there is an error; it owns a copy, so it outlives the expected that threw
// it.
template <class E>
class bad_expected_access : public exception {
 public:
  explicit bad_expected_access(E e) : e_(std::move(e)) {}
  const char* what() const noexcept override { return "bad access to std::expected without expected value"; }
  const E& error() const& noexcept { return e_; }

 private:
  E e_;
};

namespace compat_expected {
template <class T>
inline constexpr bool eUnexpected = false;
// Matches whatever the error type is, so the value constructor of expected can step aside for
// every unexpected.
template <class E>
inline constexpr bool eUnexpected<unexpected<E>> = true;
}  // namespace compat_expected

// The variant's index is the whole state: 0 holds the value, 1 the error. Access goes by index,
// not by type, so expected<std::string, std::string> stays unambiguous.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected()
    requires is_default_constructible_v<T>
      : v_(in_place_index<0>) {}

  // Takes anything T can be built from, except the types that have constructors of their own.
  // Without the eUnexpected test, a T constructible from unexpected<E> would store a failure as a
  // success.
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
             !is_same_v<remove_cvref_t<U>, unexpect_t> && !compat_expected::eUnexpected<remove_cvref_t<U>> &&
             is_constructible_v<T, U>)
  constexpr explicit(!is_convertible_v<U, T>) expected(U&& u) : v_(in_place_index<0>, std::forward<U>(u)) {}

  template <class G>
    requires is_constructible_v<E, const G&>
  constexpr explicit(!is_convertible_v<const G&, E>) expected(const unexpected<G>& u)
      : v_(in_place_index<1>, u.error()) {}

  // Calling error() on the moved u picks its && overload, so the error is moved, not copied.
  template <class G>
    requires is_constructible_v<E, G>
  constexpr explicit(!is_convertible_v<G, E>) expected(unexpected<G>&& u)
      : v_(in_place_index<1>, std::move(u).error()) {}

  template <class... A>
  constexpr explicit expected(in_place_t, A&&... a) : v_(in_place_index<0>, std::forward<A>(a)...) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a) : v_(in_place_index<1>, std::forward<A>(a)...) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // Unchecked: get_if gives null when an error is held, so callers must test has_value() first.
  // error() needs the opposite test.
  constexpr T& operator*() & noexcept { return *get_if<0>(&v_); }
  constexpr const T& operator*() const& noexcept { return *get_if<0>(&v_); }
  constexpr T&& operator*() && noexcept { return std::move(*get_if<0>(&v_)); }
  constexpr T* operator->() noexcept { return get_if<0>(&v_); }
  constexpr const T* operator->() const noexcept { return get_if<0>(&v_); }

  // The comma runs verificado() first, so its throw comes before the pointer is dereferenced.
  constexpr T& value() & { return verificado(), *get_if<0>(&v_); }
  constexpr const T& value() const& { return verificado(), *get_if<0>(&v_); }
  constexpr T&& value() && { return verificado(), std::move(*get_if<0>(&v_)); }

  constexpr E& error() & noexcept { return *get_if<1>(&v_); }
  constexpr const E& error() const& noexcept { return *get_if<1>(&v_); }
  constexpr E&& error() && noexcept { return std::move(*get_if<1>(&v_)); }

  // Copies the held value even from a temporary, as this const& overload is the only one.
  template <class U>
  constexpr T value_or(U&& u) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(u));
  }

 private:
  constexpr void verificado() const {
    if (!has_value()) throw bad_expected_access<E>(error());
  }
  variant<T, E> v_;
};

// void cannot be a variant alternative, so monostate takes index 0 and the index keeps the meaning
// it has in the primary template.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected() noexcept : v_(in_place_index<0>) {}

  template <class G>
    requires is_constructible_v<E, const G&>
  constexpr explicit(!is_convertible_v<const G&, E>) expected(const unexpected<G>& u)
      : v_(in_place_index<1>, u.error()) {}

  template <class G>
    requires is_constructible_v<E, G>
  constexpr explicit(!is_convertible_v<G, E>) expected(unexpected<G>&& u)
      : v_(in_place_index<1>, std::move(u).error()) {}

  constexpr explicit expected(in_place_t) noexcept : v_(in_place_index<0>) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a) : v_(in_place_index<1>, std::forward<A>(a)...) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  // Has nothing to return; it is called only for the throw on error.
  constexpr void value() const {
    if (!has_value()) throw bad_expected_access<E>(error());
  }

  constexpr E& error() & noexcept { return *get_if<1>(&v_); }
  constexpr const E& error() const& noexcept { return *get_if<1>(&v_); }
  constexpr E&& error() && noexcept { return std::move(*get_if<1>(&v_)); }

 private:
  variant<monostate, E> v_;
};

}  // namespace std

#endif
