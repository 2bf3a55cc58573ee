// Linked into the permitctl executable only (src/CMakeLists.txt).
//
// gRPC, abseil and the C++ runtime's floating-point parsing call a handful
// of functions of the C maths library, and only once a channel is up or a
// token with a time written as a string is checked. Linked as usual, the
// library would be mapped and relocated at the start of every run, including
// those that never reach the network, for a sizeable share of a short run's
// time. The executable defines those functions itself instead, forwarding
// each call to the real library, which is loaded by its usual name at the
// first call. Tests check that the executable does not need the library and
// that each forwarder reaches the function of its own name.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Libm {
  double (*pow)(double, double);
  double (*log2)(double);
  double (*sqrt)(double);
  double (*floor)(double);
  double (*nan)(const char*);
  float (*nanf)(const char*);
  double (*frexp)(double, int*);
  long double (*frexpl)(long double, int*);
  double (*ldexp)(double, int);
  float (*ldexpf)(float, int);
  long double (*ldexpl)(long double, int);
  double (*modf)(double, double*);
  int (*fegetround)();
  int (*fesetround)(int);
};

[[noreturn]] void fail(const char* what) {
  const char* why = dlerror();
  const char* parts[] = {"permitctl: cannot load the maths library: ", what, ": ",
                         why ? why : "", "\n"};
  for (const char* p : parts) {
    if (write(STDERR_FILENO, p, std::strlen(p)) < 0) break;
  }
  std::abort();
}

template <class F>
void bind(void* handle, const char* name, F& slot) {
  void* f = dlsym(handle, name);
  if (f == nullptr) fail(name);
  slot = reinterpret_cast<F>(f);
}

const Libm& libm() {
  // Thread-safe: gRPC may make the first call from any of its threads.
  static const Libm table = [] {
    void* h = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) fail("libm.so.6");
    Libm t{};
    bind(h, "pow", t.pow);
    bind(h, "log2", t.log2);
    bind(h, "sqrt", t.sqrt);
    bind(h, "floor", t.floor);
    bind(h, "nan", t.nan);
    bind(h, "nanf", t.nanf);
    bind(h, "frexp", t.frexp);
    bind(h, "frexpl", t.frexpl);
    bind(h, "ldexp", t.ldexp);
    bind(h, "ldexpf", t.ldexpf);
    bind(h, "ldexpl", t.ldexpl);
    bind(h, "modf", t.modf);
    bind(h, "fegetround", t.fegetround);
    bind(h, "fesetround", t.fesetround);
    return t;
  }();
  return table;
}

}  // namespace

extern "C" {
double pow(double x, double y) { return libm().pow(x, y); }
double log2(double x) { return libm().log2(x); }
double sqrt(double x) { return libm().sqrt(x); }
double floor(double x) { return libm().floor(x); }
double nan(const char* tag) { return libm().nan(tag); }
float nanf(const char* tag) { return libm().nanf(tag); }
double frexp(double x, int* e) { return libm().frexp(x, e); }
long double frexpl(long double x, int* e) { return libm().frexpl(x, e); }
double ldexp(double x, int e) { return libm().ldexp(x, e); }
float ldexpf(float x, int e) { return libm().ldexpf(x, e); }
long double ldexpl(long double x, int e) { return libm().ldexpl(x, e); }
double modf(double x, double* i) { return libm().modf(x, i); }
int fegetround() { return libm().fegetround(); }
int fesetround(int mode) { return libm().fesetround(mode); }
}
