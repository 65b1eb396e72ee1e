/*
 * Stands in for libcurl at link time: it defines libcurl's own function names and forwards each
 * call to the real function, found at run time. A call enters a wrapper in the extern "C" block,
 * which asks api() for the table of function pointers; the first such call opens the library,
 * fills the table and runs the global initialisation. After that the table is only read, so
 * threads share it without a lock of their own. The variadic option setters go through
 * pass_option, because their arguments cannot be forwarded as they are.
 */
#include "base/curl/curl_library.hpp"

#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

#include "base/dynload/dynload.hpp"

namespace tavrin::curl_library {
namespace {

// The library's ABI has been libcurl.so.4 since 2006.
constexpr const char* kSoname = "libcurl.so.4";

// The real functions, each of the type its declaration in <curl/curl.h> has.
struct Api {
// The one list of forwarded functions; it expands once to declare the slots and once to fill them.
// A new function needs an entry here and a wrapper below. Each name must exist in the loaded
// library, since dynload::symbol ends the program otherwise.
#define TAVRIN_CURL_FUNCTIONS(X)                                                                       \
  X(curl_global_init) X(curl_free) X(curl_slist_append) X(curl_slist_free_all) X(curl_easy_init)      \
  X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_perform) X(curl_easy_pause) \
  X(curl_easy_strerror) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_setopt)                 \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_socket_action)                    \
  X(curl_multi_info_read) X(curl_url) X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)             \
  X(curl_url_strerror)
// The leading :: picks the global function from <curl/curl.h>, not the member of the same name
// being declared.
#define TAVRIN_CURL_SLOT(name) decltype(&::name) name = nullptr;
  TAVRIN_CURL_FUNCTIONS(TAVRIN_CURL_SLOT)
#undef TAVRIN_CURL_SLOT
  CURLcode init_result = CURLE_FAILED_INIT;
};

Api g_api;
std::once_flag g_loaded;

// call_once makes late threads wait until the table is complete. The initialisation inside goes
// through the slot g_api.curl_global_init: the wrapper of that name would call api() again and
// wait on the call_once that is still running.
const Api& api() {
  std::call_once(g_loaded, [] {
    void* lib = dynload::open(kSoname);
#define TAVRIN_CURL_BIND(name) g_api.name = reinterpret_cast<decltype(&::name)>(dynload::symbol(lib, kSoname, #name));
    TAVRIN_CURL_FUNCTIONS(TAVRIN_CURL_BIND)
#undef TAVRIN_CURL_BIND
    g_api.init_result = g_api.curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  return g_api;
}

// An option's value, read as the type libcurl reads it for the option's range (what
// CURLOPTTYPE_* says), and handed on with the option.
template <class Fn, class Handle, class Option>
auto pass_option(Fn fn, Handle h, Option option, va_list ap) {
  // libcurl numbers options by value type in steps of 10000, so the first bound above the number
  // gives the type. CURLOPT_URL is 10002: not below 10000 but below 20000, hence a void*. Reading
  // the wrong type with va_arg is undefined, so the comparisons must stay in ascending order.
  const long o = static_cast<long>(option);
  if (o < CURLOPTTYPE_OBJECTPOINT) return fn(h, option, va_arg(ap, long));
  if (o < CURLOPTTYPE_FUNCTIONPOINT) return fn(h, option, va_arg(ap, void*));
  if (o < CURLOPTTYPE_OFF_T) return fn(h, option, va_arg(ap, void (*)()));
  if (o < CURLOPTTYPE_BLOB) return fn(h, option, va_arg(ap, curl_off_t));
  return fn(h, option, va_arg(ap, void*));
}

// The type of a function's first parameter (curl_url_get's handle became const in libcurl 8).
template <class>
struct FirstParameter;
// Matches a plain function pointer and picks out A, the first parameter's type.
template <class R, class A, class... Rest>
struct FirstParameter<R (*)(A, Rest...)> {
  using type = A;
};

}  // namespace

void load() { api(); }

}  // namespace tavrin::curl_library

using tavrin::curl_library::api;
using tavrin::curl_library::pass_option;

// Hidden: the program's calls bind to these, but libcurl's calls of its own functions (it makes
// some through its symbol table) find libcurl's, not these, whatever the program exports.
#pragma GCC visibility push(hidden)
extern "C" {

// The flags are ignored: the load has already initialised the library, and repeated calls get that
// same stored result.
CURLcode curl_global_init(long) { return api().init_result; }
void curl_free(void* p) { api().curl_free(p); }
curl_slist* curl_slist_append(curl_slist* list, const char* s) { return api().curl_slist_append(list, s); }
void curl_slist_free_all(curl_slist* list) { api().curl_slist_free_all(list); }

CURL* curl_easy_init() { return api().curl_easy_init(); }
void curl_easy_cleanup(CURL* h) { api().curl_easy_cleanup(h); }
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  va_list ap;
  va_start(ap, option);
  // The function called through the pointer is variadic too and takes no va_list, so pass_option
  // has to extract the single value and pass it again.
  const CURLcode r = pass_option(api().curl_easy_setopt, h, option, ap);
  va_end(ap);
  return r;
}
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);  // always where the answer goes
  va_end(ap);
  return api().curl_easy_getinfo(h, info, out);
}
CURLcode curl_easy_perform(CURL* h) { return api().curl_easy_perform(h); }
CURLcode curl_easy_pause(CURL* h, int bitmask) { return api().curl_easy_pause(h, bitmask); }
const char* curl_easy_strerror(CURLcode code) { return api().curl_easy_strerror(code); }

CURLM* curl_multi_init() { return api().curl_multi_init(); }
CURLMcode curl_multi_cleanup(CURLM* m) { return api().curl_multi_cleanup(m); }
CURLMcode curl_multi_setopt(CURLM* m, CURLMoption option, ...) {
  va_list ap;
  va_start(ap, option);
  const CURLMcode r = pass_option(api().curl_multi_setopt, m, option, ap);
  va_end(ap);
  return r;
}
CURLMcode curl_multi_add_handle(CURLM* m, CURL* h) { return api().curl_multi_add_handle(m, h); }
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* h) { return api().curl_multi_remove_handle(m, h); }
CURLMcode curl_multi_socket_action(CURLM* m, curl_socket_t s, int ev_bitmask, int* running) {
  return api().curl_multi_socket_action(m, s, ev_bitmask, running);
}
CURLMsg* curl_multi_info_read(CURLM* m, int* left) { return api().curl_multi_info_read(m, left); }

CURLU* curl_url() { return api().curl_url(); }
void curl_url_cleanup(CURLU* u) { api().curl_url_cleanup(u); }
// A definition must repeat the header's parameter types exactly, so the handle's type is taken
// from the declaration and compiles with either form.
CURLUcode curl_url_get(tavrin::curl_library::FirstParameter<decltype(&::curl_url_get)>::type u, CURLUPart what,
                       char** part, unsigned int flags) {
  return api().curl_url_get(u, what, part, flags);
}
CURLUcode curl_url_set(CURLU* u, CURLUPart what, const char* part, unsigned int flags) {
  return api().curl_url_set(u, what, part, flags);
}
const char* curl_url_strerror(CURLUcode code) { return api().curl_url_strerror(code); }

}  // extern "C"
#pragma GCC visibility pop
