#pragma once
// What the service answers: a value, or a refusal with a status code and the
// message the caller reads. The codes carry the gRPC status numbers so that
// the adapter can pass them through, but nothing here depends on gRPC.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace permitd {

enum class Code : int {
  kInvalidArgument = 3,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kFailedPrecondition = 9,
  kInternal = 13,
  kUnauthenticated = 16,
};

// The status code's name as gRPC spells it, for the request log.
std::string_view code_name(Code code);

struct Failure {
  Code code;
  std::string message;
};

// The value of an answer that carries nothing but success.
struct Done {};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}   // NOLINT: implicit by design
  Outcome(Failure f) : v_(std::move(f)) {}      // NOLINT: implicit by design
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  const Failure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

inline Failure fail(Code code, std::string message) { return Failure{code, std::move(message)}; }

}  // namespace permitd
