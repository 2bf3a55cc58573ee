#pragma once
// Errors are values: an error is its message. A layer that adds context
// wraps the cause with a prefix and keeps the cause's text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// "failed to list licenses: " + cause
inline Error wrap(std::string_view prefix, const Error& cause) {
  std::string m(prefix);
  m += cause.message;
  return Error{std::move(m)};
}

// Success or an error, with no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : err_(std::move(e.message)) {}  // NOLINT: implicit by design
  bool ok() const { return !err_.has_value(); }
  const std::string& message() const { return *err_; }
  Error error() const { return Error{*err_}; }

 private:
  std::optional<std::string> err_;
};

// A value or an error. A layer whose errors carry more than a message (a
// status code, say) names its own error type `E`, which must have a
// `message` member.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(E e) : v_(std::move(e)) {}          // NOLINT: implicit by design
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(v_); }
  const std::string& message() const { return error().message; }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, E> v_;
};
