/*
 * Supplies definitions of the OpenSSL functions that the headers below only declare, so that a
 * program calling them needs no link against OpenSSL: the library is opened at run time instead. A
 * call enters a forwarder at the bottom, which asks for a table of function pointers and jumps
 * through the slot of the same name. The first request opens the library and fills the whole table
 * under a once flag; later ones reuse it. One macro list yields both the slots and their binding,
 * while the forwarders are written out one by one. No call has to come first, since each forwarder
 * triggers the loading itself.
 */
#include "base/openssl/openssl_library.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <mutex>

#include "base/dynload/dynload.hpp"

namespace tavrin::openssl_library {
namespace {

// libssl's ABI since OpenSSL 3.0; its handle also finds the functions of the libcrypto it needs.
constexpr const char* kSoname = "libssl.so.3";

// The real functions, each of the type its declaration in OpenSSL's headers has.
struct Api {
// The list is expanded twice, with X standing first for the slot declaration and then for the
// symbol lookup, so a slot cannot exist without being bound. To add a function, enter it here and
// write its forwarder below. An entry must be a real function declared by the included headers,
// because its type is taken from that declaration. OpenSSL calls that are macros need no entry of
// their own but the function they expand to: SSL_set_tlsext_host_name, for one, ends in SSL_ctrl.
// Order within the list does not matter, as slots are reached by name.
#define TAVRIN_OPENSSL_FUNCTIONS(X)                                                                  \
  X(BIO_ctrl) X(BIO_ctrl_pending) X(BIO_free) X(BIO_new_bio_pair) X(BIO_read) X(BIO_write)           \
  X(CRYPTO_memcmp) X(ERR_clear_error) X(ERR_get_error) X(ERR_lib_error_string)                      \
  X(ERR_reason_error_string) X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new)    \
  X(EVP_CIPHER_fetch) X(EVP_DecryptFinal_ex) X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_Digest) \
  X(EVP_DigestFinal_ex) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestVerify)                 \
  X(EVP_DigestVerifyInit) X(EVP_EncryptFinal_ex) X(EVP_EncryptInit_ex) X(EVP_EncryptInit_ex2)        \
  X(EVP_EncryptUpdate) X(EVP_KDF_CTX_free) X(EVP_KDF_CTX_new) X(EVP_KDF_derive) X(EVP_KDF_fetch)     \
  X(EVP_MAC_CTX_free) X(EVP_MAC_CTX_new) X(EVP_MAC_fetch) X(EVP_MAC_final) X(EVP_MAC_init)           \
  X(EVP_MAC_update) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_MD_fetch) X(EVP_PKEY_free)            \
  X(EVP_PKEY_new_raw_public_key) X(EVP_blake2b512) X(EVP_chacha20_poly1305) X(OPENSSL_cleanse)       \
  X(OSSL_PARAM_construct_end) X(OSSL_PARAM_construct_int) X(OSSL_PARAM_construct_octet_string)       \
  X(OSSL_PARAM_construct_utf8_string) X(RAND_bytes) X(SSL_CTX_ctrl) X(SSL_CTX_free)                  \
  X(SSL_CTX_get_default_passwd_cb_userdata) X(SSL_CTX_get_ex_data) X(SSL_CTX_get_verify_callback)    \
  X(SSL_CTX_load_verify_locations) X(SSL_CTX_new) X(SSL_CTX_set_default_passwd_cb_userdata)          \
  X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_ex_data) X(SSL_CTX_set_options)                  \
  X(SSL_CTX_set_verify) X(SSL_accept) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param)       \
  X(SSL_get_error) X(SSL_get_ex_data) X(SSL_get_shutdown) X(SSL_get_verify_callback)                 \
  X(SSL_get_verify_result) X(SSL_new) X(SSL_read) X(SSL_set_bio) X(SSL_set_ex_data) X(SSL_set_verify) \
  X(SSL_shutdown) X(SSL_write) X(TLS_client_method) X(TLS_method) X(TLS_server_method)               \
  X(X509_VERIFY_PARAM_set1_host) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_verify_cert_error_string)
// The leading :: is needed because the member has the same name as the function: it makes decltype
// look at OpenSSL's global declaration and not at the member being declared. Nothing is called or
// linked by this, since decltype does not evaluate its operand.
#define TAVRIN_OPENSSL_SLOT(name) decltype(&::name) name = nullptr;
  // Expands to one pointer member per entry; BIO_read, for example, becomes decltype(&::BIO_read)
  // BIO_read = nullptr, a pointer to a function taking (BIO*, void*, int) and returning int. The
  // slots stay null until api() has filled them.
  TAVRIN_OPENSSL_FUNCTIONS(TAVRIN_OPENSSL_SLOT)
#undef TAVRIN_OPENSSL_SLOT
};

// The one table behind all forwarders. Its initializers are constants, so it is set up before any
// constructor of a global object runs, and such a constructor may already call a forwarder without
// the table being reset afterwards. Read it through api() and not directly: before the first load
// a slot is null, and during it another thread may be writing.
Api g_api;
// Guards the filling of g_api. It becomes set only when the loading lambda returns normally; if an
// exception leaves the lambda, the flag stays unset and the next call of api() tries again from
// the start.
std::once_flag g_loaded;

// Returns the table, filled. The first caller runs the lambda; threads arriving meanwhile wait in
// call_once until it is done and then see all its writes, which is why the slots need no atomics
// or lock of their own. The code run inside the lambda must not call a forwarded OpenSSL function:
// that would enter call_once again on the same flag while it is still busy, and could hang.
const Api& api() {
  std::call_once(g_loaded, [] {
    // The handle is kept only for the lookups that follow. Nothing here closes it, and the slots
    // can be called only as long as the library stays mapped.
    void* lib = dynload::open(kSoname);
// One lookup and one assignment per entry. #name turns the entry into the symbol's text, so the
// slot, its type and the name searched for all come from the same word. The cast is needed because
// the lookup gives an untyped address; it checks nothing, so the headers compiled against must
// agree with the library opened. The search has to go through lib: a slot that received the
// program's own forwarder of that name would call itself without end.
#define TAVRIN_OPENSSL_BIND(name) \
  g_api.name = reinterpret_cast<decltype(&::name)>(dynload::symbol(lib, kSoname, #name));
    // Binds the entries in list order. Should a lookup throw halfway, the slots before it are
    // already set, but no caller gets to see the partial table: the flag is still unset, and the
    // next attempt assigns them all anew.
    TAVRIN_OPENSSL_FUNCTIONS(TAVRIN_OPENSSL_BIND)
#undef TAVRIN_OPENSSL_BIND
  });
  // Handed out as const, so that only the lambda above writes to the slots.
  return g_api;
}

}  // namespace

// Runs the loading at a moment the caller chooses, rather than inside whichever OpenSSL call
// happens to come first. Calling it is optional, and repeating it after a successful load does
// nothing more.
void load() { api(); }

}  // namespace tavrin::openssl_library

using tavrin::openssl_library::api;

// Each function hands its arguments on as they are. Hidden: the program's calls bind to these,
// but OpenSSL's calls of its own functions (libssl's of libcrypto's) find OpenSSL's, not these,
// whatever the program exports.
#define TAVRIN_OPENSSL_FORWARD(result, name, parameters, arguments) \
  result name parameters { return api().name arguments; }

#pragma GCC visibility push(hidden)
extern "C" {

// This line becomes long BIO_ctrl(BIO* bp, int cmd, long larg, void* parg) { return
// api().BIO_ctrl(bp, cmd, larg, parg); }. The parentheses around the parameters and the arguments
// keep their commas from splitting them into further macro arguments. Return type and parameters
// must match the header, or the definition clashes with the C declaration there. For functions
// returning void, the return of a void call is valid C++. A forwarder without a list entry does
// not compile, as the slot is missing; an entry without a forwarder does compile, but gives
// callers nothing to link to.
TAVRIN_OPENSSL_FORWARD(long, BIO_ctrl, (BIO* bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
TAVRIN_OPENSSL_FORWARD(size_t, BIO_ctrl_pending, (BIO* b), (b))
TAVRIN_OPENSSL_FORWARD(int, BIO_free, (BIO* a), (a))
TAVRIN_OPENSSL_FORWARD(int, BIO_new_bio_pair, (BIO** bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
                       (bio1, writebuf1, bio2, writebuf2))
TAVRIN_OPENSSL_FORWARD(int, BIO_read, (BIO* b, void* data, int dlen), (b, data, dlen))
TAVRIN_OPENSSL_FORWARD(int, BIO_write, (BIO* b, const void* data, int dlen), (b, data, dlen))

TAVRIN_OPENSSL_FORWARD(int, CRYPTO_memcmp, (const void* a, const void* b, size_t len), (a, b, len))
TAVRIN_OPENSSL_FORWARD(void, OPENSSL_cleanse, (void* ptr, size_t len), (ptr, len))
TAVRIN_OPENSSL_FORWARD(int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
TAVRIN_OPENSSL_FORWARD(void, ERR_clear_error, (void), ())
TAVRIN_OPENSSL_FORWARD(unsigned long, ERR_get_error, (void), ())
TAVRIN_OPENSSL_FORWARD(const char*, ERR_lib_error_string, (unsigned long e), (e))
TAVRIN_OPENSSL_FORWARD(const char*, ERR_reason_error_string, (unsigned long e), (e))

TAVRIN_OPENSSL_FORWARD(int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr),
                       (ctx, type, arg, ptr))
TAVRIN_OPENSSL_FORWARD(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX* c), (c))
TAVRIN_OPENSSL_FORWARD(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
TAVRIN_OPENSSL_FORWARD(EVP_CIPHER*, EVP_CIPHER_fetch,
                       (OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties), (ctx, algorithm, properties))
TAVRIN_OPENSSL_FORWARD(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl),
                       (ctx, outm, outl))
TAVRIN_OPENSSL_FORWARD(int, EVP_DecryptInit_ex,
                       (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
TAVRIN_OPENSSL_FORWARD(int, EVP_DecryptUpdate,
                       (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
TAVRIN_OPENSSL_FORWARD(int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl),
                       (ctx, out, outl))
TAVRIN_OPENSSL_FORWARD(int, EVP_EncryptInit_ex,
                       (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
TAVRIN_OPENSSL_FORWARD(int, EVP_EncryptInit_ex2,
                       (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const unsigned char* key,
                        const unsigned char* iv, const OSSL_PARAM params[]),
                       (ctx, cipher, key, iv, params))
TAVRIN_OPENSSL_FORWARD(int, EVP_EncryptUpdate,
                       (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
TAVRIN_OPENSSL_FORWARD(const EVP_CIPHER*, EVP_chacha20_poly1305, (void), ())

TAVRIN_OPENSSL_FORWARD(int, EVP_Digest,
                       (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                        ENGINE* impl),
                       (data, count, md, size, type, impl))
TAVRIN_OPENSSL_FORWARD(int, EVP_DigestFinal_ex, (EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
TAVRIN_OPENSSL_FORWARD(int, EVP_DigestInit_ex, (EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
TAVRIN_OPENSSL_FORWARD(int, EVP_DigestUpdate, (EVP_MD_CTX* ctx, const void* d, size_t cnt), (ctx, d, cnt))
TAVRIN_OPENSSL_FORWARD(int, EVP_DigestVerify,
                       (EVP_MD_CTX* ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs,
                        size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))
TAVRIN_OPENSSL_FORWARD(int, EVP_DigestVerifyInit,
                       (EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
TAVRIN_OPENSSL_FORWARD(void, EVP_MD_CTX_free, (EVP_MD_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
TAVRIN_OPENSSL_FORWARD(EVP_MD*, EVP_MD_fetch, (OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties),
                       (ctx, algorithm, properties))
TAVRIN_OPENSSL_FORWARD(const EVP_MD*, EVP_blake2b512, (void), ())
TAVRIN_OPENSSL_FORWARD(void, EVP_PKEY_free, (EVP_PKEY* pkey), (pkey))
TAVRIN_OPENSSL_FORWARD(EVP_PKEY*, EVP_PKEY_new_raw_public_key,
                       (int type, ENGINE* e, const unsigned char* pub, size_t len), (type, e, pub, len))

TAVRIN_OPENSSL_FORWARD(void, EVP_KDF_CTX_free, (EVP_KDF_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(EVP_KDF_CTX*, EVP_KDF_CTX_new, (EVP_KDF* kdf), (kdf))
TAVRIN_OPENSSL_FORWARD(int, EVP_KDF_derive,
                       (EVP_KDF_CTX* ctx, unsigned char* key, size_t keylen, const OSSL_PARAM params[]),
                       (ctx, key, keylen, params))
TAVRIN_OPENSSL_FORWARD(EVP_KDF*, EVP_KDF_fetch, (OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties),
                       (libctx, algorithm, properties))
TAVRIN_OPENSSL_FORWARD(void, EVP_MAC_CTX_free, (EVP_MAC_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(EVP_MAC_CTX*, EVP_MAC_CTX_new, (EVP_MAC* mac), (mac))
TAVRIN_OPENSSL_FORWARD(EVP_MAC*, EVP_MAC_fetch, (OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties),
                       (libctx, algorithm, properties))
TAVRIN_OPENSSL_FORWARD(int, EVP_MAC_final, (EVP_MAC_CTX* ctx, unsigned char* out, size_t* outl, size_t outsize),
                       (ctx, out, outl, outsize))
TAVRIN_OPENSSL_FORWARD(int, EVP_MAC_init,
                       (EVP_MAC_CTX* ctx, const unsigned char* key, size_t keylen, const OSSL_PARAM params[]),
                       (ctx, key, keylen, params))
TAVRIN_OPENSSL_FORWARD(int, EVP_MAC_update, (EVP_MAC_CTX* ctx, const unsigned char* data, size_t datalen),
                       (ctx, data, datalen))
TAVRIN_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_end, (void), ())
TAVRIN_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_int, (const char* key, int* buf), (key, buf))
TAVRIN_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_octet_string, (const char* key, void* buf, size_t bsize),
                       (key, buf, bsize))
TAVRIN_OPENSSL_FORWARD(OSSL_PARAM, OSSL_PARAM_construct_utf8_string, (const char* key, char* buf, size_t bsize),
                       (key, buf, bsize))

TAVRIN_OPENSSL_FORWARD(long, SSL_CTX_ctrl, (SSL_CTX* ctx, int cmd, long larg, void* parg), (ctx, cmd, larg, parg))
TAVRIN_OPENSSL_FORWARD(void, SSL_CTX_free, (SSL_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(void*, SSL_CTX_get_ex_data, (const SSL_CTX* ssl, int idx), (ssl, idx))
TAVRIN_OPENSSL_FORWARD(SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(int, SSL_CTX_load_verify_locations, (SSL_CTX* ctx, const char* CAfile, const char* CApath),
                       (ctx, CAfile, CApath))
TAVRIN_OPENSSL_FORWARD(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
TAVRIN_OPENSSL_FORWARD(void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX* ctx, void* u), (ctx, u))
TAVRIN_OPENSSL_FORWARD(int, SSL_CTX_set_default_verify_paths, (SSL_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(int, SSL_CTX_set_ex_data, (SSL_CTX* ssl, int idx, void* data), (ssl, idx, data))
TAVRIN_OPENSSL_FORWARD(uint64_t, SSL_CTX_set_options, (SSL_CTX* ctx, uint64_t op), (ctx, op))
TAVRIN_OPENSSL_FORWARD(void, SSL_CTX_set_verify, (SSL_CTX* ctx, int mode, SSL_verify_cb callback),
                       (ctx, mode, callback))
TAVRIN_OPENSSL_FORWARD(int, SSL_accept, (SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(int, SSL_connect, (SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(long, SSL_ctrl, (SSL* ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
TAVRIN_OPENSSL_FORWARD(void, SSL_free, (SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(X509_VERIFY_PARAM*, SSL_get0_param, (SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
TAVRIN_OPENSSL_FORWARD(void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
TAVRIN_OPENSSL_FORWARD(int, SSL_get_shutdown, (const SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(SSL_verify_cb, SSL_get_verify_callback, (const SSL* s), (s))
TAVRIN_OPENSSL_FORWARD(long, SSL_get_verify_result, (const SSL* ssl), (ssl))
TAVRIN_OPENSSL_FORWARD(SSL*, SSL_new, (SSL_CTX* ctx), (ctx))
TAVRIN_OPENSSL_FORWARD(int, SSL_read, (SSL* ssl, void* buf, int num), (ssl, buf, num))
TAVRIN_OPENSSL_FORWARD(void, SSL_set_bio, (SSL* s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
TAVRIN_OPENSSL_FORWARD(int, SSL_set_ex_data, (SSL* ssl, int idx, void* data), (ssl, idx, data))
TAVRIN_OPENSSL_FORWARD(void, SSL_set_verify, (SSL* s, int mode, SSL_verify_cb callback), (s, mode, callback))
TAVRIN_OPENSSL_FORWARD(int, SSL_shutdown, (SSL* s), (s))
TAVRIN_OPENSSL_FORWARD(int, SSL_write, (SSL* ssl, const void* buf, int num), (ssl, buf, num))
TAVRIN_OPENSSL_FORWARD(const SSL_METHOD*, TLS_client_method, (void), ())
TAVRIN_OPENSSL_FORWARD(const SSL_METHOD*, TLS_method, (void), ())
TAVRIN_OPENSSL_FORWARD(const SSL_METHOD*, TLS_server_method, (void), ())
TAVRIN_OPENSSL_FORWARD(int, X509_VERIFY_PARAM_set1_host, (X509_VERIFY_PARAM* param, const char* name, size_t namelen),
                       (param, name, namelen))
TAVRIN_OPENSSL_FORWARD(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM* param, const char* ipasc),
                       (param, ipasc))
TAVRIN_OPENSSL_FORWARD(const char*, X509_verify_cert_error_string, (long n), (n))

}  // extern "C"
#pragma GCC visibility pop
