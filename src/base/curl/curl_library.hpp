#pragma once
// libcurl, loaded when the program first uses it rather than with the program. Its library and
// the libraries it needs are a good share of what the dynamic loader does before main() (they
// are most of what the desktop program loads beyond WebKitGTK's), and nothing needs them before
// the window has asked for its page. The program links this module instead of libcurl: it defines
// the libcurl functions the program calls, each of which loads the library first (once, from any
// thread), so the callers use <curl/curl.h> as they would with libcurl linked. Only the functions
// defined here can be called; another one would not link. curl_global_init is done once, by the
// load itself (with CURL_GLOBAL_DEFAULT); the callers' own calls return its result.
//
// A library that cannot be loaded ends the program with a message, as a missing library at start
// would have.
namespace tavrin::curl_library {

// Loads libcurl now (nothing when it is loaded already). For a thread that can wait, so that the
// first transfer does not have to.
void load();

}  // namespace tavrin::curl_library
