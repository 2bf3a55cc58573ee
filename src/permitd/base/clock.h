#pragma once
// The service reads the time only through a Clock, so that tests can move it
// to check token expiry and the lifetime of verification codes.

#include <chrono>
#include <functional>

namespace permitd {

using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;

inline Clock system_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace permitd
