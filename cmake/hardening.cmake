# Hardening of the shipped executables, as Debian builds its own packages:
# the stack protector, the checked variants of the C library's string and
# memory functions (they need the optimiser, so not in a Debug build), and a
# relocation table made read-only after start with every symbol bound then
# (full RELRO with BIND_NOW: with only the C library left shared, binding all
# of its symbols at start costs a few dozen lookups).
#
# Sanitizer and fuzzing builds bring checks of their own that the fortified
# functions would hide from them, and are never shipped; they get none of it.
if(PERMITCTL_SANITIZE OR PERMITCTL_FUZZ)
  return()
endif()

set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options(-fstack-protector-strong
                    "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
