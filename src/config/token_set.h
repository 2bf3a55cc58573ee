#pragma once
// The login kept between invocations.

#include <string>

// Empty strings mean that nobody is logged in.
struct tokenSet {
  std::string AccessToken;   // a JSON Web Token issued at login
  std::string RefreshToken;  // stored and written back, never used
};
