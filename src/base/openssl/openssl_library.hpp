#pragma once
// OpenSSL (libssl and the libcrypto it needs), loaded when the program first uses it rather than
// with the program. The two are the biggest libraries the desktop program needs beyond WebKitGTK's,
// and every symbol the dynamic loader binds before main() is looked up past them once they are in
// the program's scope; nothing needs them before the window has asked for its page. The program
// links this module instead of OpenSSL: it defines the OpenSSL functions the program calls (its
// own code's and Boost.Asio's TLS streams'), each of which loads the library first (once, from any
// thread), so the callers use OpenSSL's headers as they would with OpenSSL linked. Only the
// functions defined here can be called; another one would not link.
//
// A library that cannot be loaded ends the program with a message, as a missing library at start
// would have.
namespace tavrin::openssl_library {

// Loads OpenSSL now (nothing when it is loaded already). For a thread that can wait, so that the
// first use does not have to.
void load();

}  // namespace tavrin::openssl_library
