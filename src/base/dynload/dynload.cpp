/*
 * Wraps dlopen and dlsym so that callers get a usable pointer or no return at all: a failure
 * prints the reason to stderr and aborts.
 */
#include "base/dynload/dynload.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavrin::dynload {
namespace {

[[noreturn]] void fail(const char* what, const char* soname, const char* detail) {
  std::fprintf(stderr, "%s %s: %s\n", what, soname, detail ? detail : "unknown error");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void* open(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) fail("cannot load", soname, dlerror());
  return library;
}

void* symbol(void* library, const char* soname, const char* name) {
  // Clears any earlier error, so the text read after a failed lookup belongs to this dlsym call.
  dlerror();
  void* address = dlsym(library, name);
  if (!address) {
    const std::string what = std::string("missing ") + name + " in";
    fail(what.c_str(), soname, dlerror());
  }
  return address;
}

}  // namespace tavrin::dynload
