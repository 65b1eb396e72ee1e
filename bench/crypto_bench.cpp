// Signing, verification and NIP-44 v2 costs. Run: build/bench/tavrin-bench-crypto
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/crypto/nip44.hpp"
#include "base/crypto/primitives.hpp"
#include "base/crypto/secp256k1.hpp"

namespace {

using namespace tavrin;
using Json = nlohmann::ordered_json;

// Aborts if generation fails, so callers get a key pair without checking a result.
crypto::KeyPair make_key() {
  auto kp = crypto::KeyPair::generate();
  if (!kp) std::abort();
  return *kp;
}

// A chat message as the page would have it signed.
struct Event {
  // The defaults are constants, so every run hashes the same content and tags, and only the key
  // and what a benchmark changes differ.
  std::uint64_t created_at = 1765800000;
  int kind = 9;
  Json tags = Json::array({Json::array({"h", "b5c1a8e2d7f34a9c"}), Json::array({"client", "tavrin"})});
  std::string content = "Good morning everyone! The release notes for this week are in the shared folder.";
};

// The event id: SHA-256 of the compact JSON array [0, pubkey, created_at, kind, tags, content].
crypto::Bytes32 event_id(const std::string& pubkey_hex, const Event& e) {
  // The order of the elements fixes the bytes that are hashed, and dump() without an indent writes
  // no whitespace; a change to either changes every id.
  const Json a = Json::array({0, pubkey_hex, e.created_at, e.kind, e.tags, e.content});
  return crypto::sha256(a.dump());
}

// The key and its hex form are made before the loop, so the time covers building the JSON array,
// serialising it and hashing it.
void BM_EventId(benchmark::State& state) {
  const auto kp = make_key();
  const std::string pub = kp.public_key_hex();
  Event e;
  for (auto _ : state) benchmark::DoNotOptimize(event_id(pub, e));
}
BENCHMARK(BM_EventId);

// Event id and BIP-340 signature (the signature is verified before it is returned).
void BM_EventIdAndSign(benchmark::State& state) {
  const auto kp = make_key();
  const std::string pub = kp.public_key_hex();
  Event e;
  for (auto _ : state) {
    // A new timestamp gives each iteration a different id, so no two signatures are over the same
    // message.
    ++e.created_at;
    const auto id = event_id(pub, e);
    auto sig = crypto::schnorr_sign(kp, id);
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_EventIdAndSign)->Unit(benchmark::kMicrosecond);

// The id and signature are made once, outside the timing; each iteration verifies that same
// signature.
void BM_Verify(benchmark::State& state) {
  const auto kp = make_key();
  const auto id = event_id(kp.public_key_hex(), Event{});
  const auto sig = *crypto::schnorr_sign(kp, id);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::schnorr_verify(kp.public_key(), id, sig));
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMicrosecond);

void BM_Nip44ConversationKey(benchmark::State& state) {
  const auto a = make_key();
  const auto b = make_key();
  for (auto _ : state) benchmark::DoNotOptimize(crypto::nip44::conversation_key(a.secret_key(), b.public_key()));
}
BENCHMARK(BM_Nip44ConversationKey)->Unit(benchmark::kMicrosecond);

// Derives the key before the timed loops, which keeps the cost that BM_Nip44ConversationKey
// measures out of the encrypt and decrypt figures.
crypto::nip44::ConversationKey cached_key() {
  const auto a = make_key();
  const auto b = make_key();
  return *crypto::nip44::conversation_key(a.secret_key(), b.public_key());
}

void BM_Nip44Encrypt(benchmark::State& state) {
  const auto key = cached_key();
  const std::string plaintext(static_cast<std::size_t>(state.range(0)), 'm');
  for (auto _ : state) benchmark::DoNotOptimize(crypto::nip44::encrypt(plaintext, key));
  // Counts plaintext bytes, not payload bytes: 1000 iterations at 512 report 512000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Nip44Encrypt)->Arg(16)->Arg(512)->Unit(benchmark::kMicrosecond);

// Decrypts one payload, encrypted before the loop; its rate also counts plaintext bytes, so it
// compares directly with BM_Nip44Encrypt.
void BM_Nip44Decrypt(benchmark::State& state) {
  const auto key = cached_key();
  const std::string plaintext(static_cast<std::size_t>(state.range(0)), 'm');
  const std::string payload = *crypto::nip44::encrypt(plaintext, key);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::nip44::decrypt(payload, key));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Nip44Decrypt)->Arg(16)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
