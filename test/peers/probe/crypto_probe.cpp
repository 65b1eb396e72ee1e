// Test-only program: answers crypto requests given as JSON lines on standard input, one JSON line
// per request on standard output, so that tests in other languages can drive the native code.
//
// Request:  {"op": "...", ...}         Answer: {"ok": true, ...} or {"ok": false, "error": "..."}
//   public_key       sec (hex)                          -> pub (hex)
//   conversation_key sec (hex), pub (hex)               -> key (hex)
//   encrypt          key (hex), plaintext, nonce? (hex) -> payload
//   decrypt          key (hex), payload                 -> plaintext_hex, plaintext (when UTF-8)
//   sign             sec (hex), msg (hex, 32 bytes), aux? (hex) -> sig (hex)
//   verify           pub (hex), msg (hex), sig (hex)    -> valid (bool)
//   npub_encode      pub (hex) -> text        npub_decode  text -> pub (hex)
//   nsec_encode      sec (hex) -> text        nsec_decode  text -> sec (hex)
//   utf8_lossy       bytes (hex) -> text      base64_encode  bytes (hex) -> text
//   base64_decode    text -> bytes (hex)
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/common/text.hpp"
#include "base/crypto/nip44.hpp"
#include "base/crypto/primitives.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/encoding/base64.hpp"
#include "base/encoding/bech32.hpp"
#include "base/encoding/hex.hpp"
#include "base/encoding/utf8.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace tavrin;

struct Failure {
  std::string text;
};

std::string str(const Json& req, const char* key) {
  if (!req.contains(key) || !req.at(key).is_string()) throw Failure{std::string("missing text `") + key + "`"};
  return req.at(key).get<std::string>();
}

template <std::size_t N>
std::array<std::uint8_t, N> hex_n(const Json& req, const char* key) {
  std::array<std::uint8_t, N> out{};
  if (auto st = encoding::hex_decode_into(str(req, key), out); !st) throw Failure{std::string(key) + ": " + st.error()};
  return out;
}

std::vector<std::uint8_t> hex_any(const Json& req, const char* key) {
  auto d = encoding::hex_decode(str(req, key));
  if (!d) throw Failure{std::string(key) + ": " + d.error()};
  return *d;
}

template <class T>
const T& need(const Result<T>& r) {
  if (!r) throw Failure{r.error()};
  return *r;
}

Json handle(const Json& req) {
  const std::string op = str(req, "op");
  Json out = {{"ok", true}};
  if (op == "public_key") {
    out["pub"] = encoding::hex_encode(need(crypto::public_key_from_secret(hex_n<32>(req, "sec"))));
  } else if (op == "conversation_key") {
    auto key = crypto::nip44::conversation_key(hex_n<32>(req, "sec"), hex_n<32>(req, "pub"));
    out["key"] = encoding::hex_encode(need(key).span());
  } else if (op == "encrypt") {
    const auto key = hex_n<32>(req, "key");
    const std::string plaintext = str(req, "plaintext");
    std::optional<std::array<std::uint8_t, 32>> nonce;
    if (req.contains("nonce")) nonce = hex_n<32>(req, "nonce");
    auto payload = nonce ? crypto::nip44::encrypt(plaintext, key, *nonce) : crypto::nip44::encrypt(plaintext, key);
    out["payload"] = need(payload);
  } else if (op == "decrypt") {
    const auto key = hex_n<32>(req, "key");
    auto plain = crypto::nip44::decrypt(str(req, "payload"), key);
    const SecretBytes& p = need(plain);
    out["plaintext_hex"] = encoding::hex_encode(p.span());
    if (text::is_valid_utf8(p.view())) out["plaintext"] = std::string(p.view());
  } else if (op == "sign") {
    auto kp = crypto::KeyPair::from_secret(hex_n<32>(req, "sec"));
    const auto msg = hex_n<32>(req, "msg");
    std::optional<std::array<std::uint8_t, 32>> aux;
    if (req.contains("aux")) aux = hex_n<32>(req, "aux");
    auto sig = aux ? crypto::schnorr_sign(need(kp), msg, *aux) : crypto::schnorr_sign(need(kp), msg);
    out["sig"] = encoding::hex_encode(need(sig));
  } else if (op == "verify") {
    out["valid"] = crypto::schnorr_verify(hex_n<32>(req, "pub"), hex_any(req, "msg"), hex_n<64>(req, "sig"));
  } else if (op == "npub_encode") {
    out["text"] = encoding::npub_encode(hex_n<32>(req, "pub"));
  } else if (op == "npub_decode") {
    out["pub"] = encoding::hex_encode(need(encoding::npub_decode(str(req, "text"))));
  } else if (op == "nsec_encode") {
    out["text"] = std::string(encoding::nsec_encode(hex_n<32>(req, "sec")).view());
  } else if (op == "nsec_decode") {
    out["sec"] = encoding::hex_encode(need(encoding::nsec_decode(str(req, "text"))).span());
  } else if (op == "utf8_lossy") {
    const auto bytes = hex_any(req, "bytes");
    out["text"] = encoding::utf8_decode_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else if (op == "base64_encode") {
    out["text"] = encoding::base64_encode(hex_any(req, "bytes"));
  } else if (op == "base64_decode") {
    out["bytes"] = encoding::hex_encode(need(encoding::base64_decode(str(req, "text"))));
  } else {
    throw Failure{"unknown op `" + op + "`"};
  }
  return out;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Json answer;
    try {
      answer = handle(Json::parse(line));
    } catch (const Failure& f) {
      answer = {{"ok", false}, {"error", f.text}};
    } catch (const std::exception& e) {
      answer = {{"ok", false}, {"error", std::string("bad request: ") + e.what()}};
    }
    std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
