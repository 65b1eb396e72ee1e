/*
 * Makes key pairs, signs and verifies BIP-340 Schnorr signatures and computes shared x
 * coordinates, as thin wrappers over libsecp256k1. The library calls share one context, which
 * context() builds on first use. A secret becomes a KeyPair through from_secret, which validates
 * it and derives the public key; schnorr_sign then works from that pair, while ecdh_x_only takes
 * raw key bytes and checks them itself. The library's 0 or 1 results turn into error results or
 * false here.
 */
#include "base/crypto/secp256k1.hpp"

#include <secp256k1.h>
#include <secp256k1_ecdh.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/encoding/hex.hpp"

namespace tavrin::crypto {

namespace {

// KeyPair holds the library's pair in a 96-byte array and from_secret casts that array to
// secp256k1_keypair, so a library with another size has to stop the build instead of writing past
// the array.
static_assert(sizeof(secp256k1_keypair) == 96, "the key pair's storage size");

// The static's initialiser runs once even when several threads arrive together; the others wait
// for it. The context is never destroyed, so it stays usable until the process ends.
const secp256k1_context* context() {
  static const secp256k1_context* ctx = [] {
    secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (c == nullptr) {
      std::fprintf(stderr, "fatal: secp256k1 context creation failed\n");
      std::abort();
    }
    // Randomising protects signing against side channels; without a random source the context
    // still works, unrandomised.
    if (auto seed = random_secret32(); seed.ok()) {
      if (secp256k1_context_randomize(c, seed->data()) != 1) {
        std::fprintf(stderr, "warning: secp256k1 context randomisation failed\n");
      }
    }
    return c;
  }();
  return ctx;
}

const secp256k1_keypair* as_native(const void* p) { return static_cast<const secp256k1_keypair*>(p); }

// Copies the x coordinate unchanged (libsecp256k1's default hashes it).
int copy_x(unsigned char* output, const unsigned char* x32, const unsigned char* /*y32*/, void* /*data*/) {
  std::memcpy(output, x32, 32);
  return 1;
}

}  // namespace

bool is_valid_secret_key(SecretKeySpan secret_key) {
  return secp256k1_ec_seckey_verify(context(), secret_key.data()) == 1;
}

bool is_valid_public_key(PublicKeySpan public_key) {
  secp256k1_xonly_pubkey pk;
  return secp256k1_xonly_pubkey_parse(context(), &pk, public_key.data()) == 1;
}

Result<Bytes32> public_key_from_secret(SecretKeySpan secret_key) {
  auto kp = KeyPair::from_secret(secret_key);
  if (!kp) return std::move(kp).take_error();
  return kp->public_key();
}

Result<KeyPair> KeyPair::from_secret(SecretKeySpan secret_key) {
  KeyPair kp;
  auto* native = reinterpret_cast<secp256k1_keypair*>(kp.native_.data());
  // Creation fails for a zero secret or one not below the group order, so this call is also the
  // validity check.
  if (secp256k1_keypair_create(context(), native, secret_key.data()) != 1) return err("crypto error");
  secp256k1_xonly_pubkey xonly;
  // The null argument skips the parity of y: an x-only key stands for the point with even y, and
  // the library negates the secret itself when signing needs it.
  if (secp256k1_keypair_xonly_pub(context(), &xonly, nullptr, native) != 1 ||
      secp256k1_xonly_pubkey_serialize(context(), kp.public_.data(), &xonly) != 1) {
    return err("crypto error");
  }
  kp.secret_ = Secret32(secret_key);
  return kp;
}

Result<KeyPair> KeyPair::generate() {
  auto secret = random_secret32();
  if (!secret) return std::move(secret).take_error();
  return from_secret(*secret);
}

KeyPair::KeyPair(const KeyPair& o) = default;
KeyPair& KeyPair::operator=(const KeyPair& o) = default;
KeyPair::KeyPair(KeyPair&& o) noexcept = default;
KeyPair& KeyPair::operator=(KeyPair&& o) noexcept = default;
KeyPair::~KeyPair() = default;  // the secret and the native pair wipe themselves

std::string KeyPair::public_key_hex() const { return encoding::hex_encode(public_); }

Result<Signature64> schnorr_sign(const KeyPair& key_pair, std::span<const std::uint8_t, 32> message,
                                 std::optional<std::span<const std::uint8_t, 32>> aux_rand) {
  static const std::uint8_t kZeros[32] = {};
  const std::uint8_t* aux = aux_rand ? aux_rand->data() : kZeros;
  Signature64 sig;
  if (secp256k1_schnorrsig_sign32(context(), sig.data(), message.data(), as_native(key_pair.native()), aux) != 1) {
    return err("signature error");
  }
  // Checking the new signature keeps a faulty computation from leaving the function, at the cost
  // of one verification per signature.
  if (!schnorr_verify(key_pair.public_key(), message, sig)) return err("signature error");
  return sig;
}

bool schnorr_verify(PublicKeySpan public_key, ByteSpan message, std::span<const std::uint8_t, 64> signature) {
  secp256k1_xonly_pubkey pk;
  if (secp256k1_xonly_pubkey_parse(context(), &pk, public_key.data()) != 1) return false;
  // An empty span may have a null data pointer, so the library gets the address of a real byte
  // together with length 0.
  static const unsigned char empty = 0;
  return secp256k1_schnorrsig_verify(context(), signature.data(), message.empty() ? &empty : message.data(),
                                     message.size(), &pk) == 1;
}

Result<Secret32> ecdh_x_only(SecretKeySpan secret_key, PublicKeySpan public_key) {
  // Tested first, so when both keys are bad the error names the secret.
  if (!is_valid_secret_key(secret_key)) return err("invalid secret key");
  // The x-only key as a compressed point with even y.
  unsigned char compressed[33];
  // The prefix 0x02 means even y. Parsing then fails when no point on the curve has this x.
  compressed[0] = 0x02;
  std::memcpy(compressed + 1, public_key.data(), 32);
  secp256k1_pubkey point;
  if (secp256k1_ec_pubkey_parse(context(), &point, compressed, sizeof compressed) != 1) {
    return err("invalid public key");
  }
  Secret32 shared;
  if (secp256k1_ecdh(context(), shared.data(), &point, secret_key.data(), copy_x, nullptr) != 1) {
    return err("invalid secret key");
  }
  return shared;
}

}  // namespace tavrin::crypto
