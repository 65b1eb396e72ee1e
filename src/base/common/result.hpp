/*
 * Holds a value or an Error in one variant, told apart by index; the void specialisation uses a
 * flag and an Error member instead. A caller tests ok() first, then reads the value or passes the
 * failure on with take_error(), whose Error converts into a Result of another type.
 */
#pragma once
// Result<T>: a value or one error text. Fallible operations of the native side return this;
// commands hand the text to the page unchanged.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavrin {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}      // NOLINT
  // Builds T from another type, such as a string literal for Result<std::string>. The exclusions
  // leave T, Error and Result itself to the other constructors.
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& u) : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // std::get throws std::bad_variant_access when an error is held, so ok() must be checked before
  // this.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : ok_(false), e_(std::move(e)) {}  // NOLINT
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Unlike in Result<T>, calling this on success does not throw; it returns the empty text of the
  // default Error.
  const std::string& error() const { return e_.text; }
  Error take_error() && { return std::move(e_); }

 private:
  bool ok_ = true;
  Error e_;
};

using Status = Result<void>;

}  // namespace tavrin
