#include "rpc/network_init.h"

#include <unistd.h>

#include <mutex>

using InitFunction = void (*)(int, char**, char**);

// Bounds of the set-aside constructors, defined by the linker script; where
// it is not used they stay undefined and weak, that is null.
extern "C" {
extern const InitFunction __permitctl_network_init_start[] __attribute__((weak, visibility("hidden")));
extern const InitFunction __permitctl_network_init_end[] __attribute__((weak, visibility("hidden")));
}

namespace rpc {

void start_network_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Called as the C library calls .init_array entries.
    for (const InitFunction* f = __permitctl_network_init_start; f != __permitctl_network_init_end;
         ++f) {
      (*f)(0, nullptr, environ);
    }
  });
}

}  // namespace rpc
