#pragma once
// What the service answers: a value, or a refusal with a status code and the
// message the caller reads. The codes carry the gRPC status numbers so that
// the adapter can pass them through, but nothing here depends on gRPC.

#include <string>
#include <utility>

#include "util/result.h"

namespace permitd {

enum class Code : int {
  kInvalidArgument = 3,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kResourceExhausted = 8,
  kFailedPrecondition = 9,
  kInternal = 13,
  kUnauthenticated = 16,
};

struct Failure {
  Code code;
  std::string message;
};

// The value of an answer that carries nothing but success.
struct Done {};

template <class T>
using Outcome = Result<T, Failure>;

inline Failure fail(Code code, std::string message) { return Failure{code, std::move(message)}; }

}  // namespace permitd
