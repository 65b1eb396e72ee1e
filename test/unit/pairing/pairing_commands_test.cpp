/*
 * The pairing commands run here against a whole application core: start, confirm and cancel share
 * one PairingHandle, and the tests look into its locks, its session slot and its generation
 * counter. A start asks the tenant origin, played by MiniHttp, for the pairing relay and is sent
 * to SilentRelay, where the session task hangs and leaves the state in place. Starts take a place
 * in op_lock before their coroutine runs, which fixes their order. The last tests leave the core
 * aside and check the credentials text and the forms in which an identity secret may be stored.
 */
#include "pairing/pairing.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdexcept>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../async/helpers.hpp"
#include "../framework/test_backend.hpp"
#include "base/encoding/bech32.hpp"
#include "fixture.hpp"
#include "identity/identity.hpp"
#include "identity/key_store.hpp"
#include "kavel-core/src/pairing/crypto.hpp"

using namespace tavrin;
using namespace tavrin::pairing;
using pairing_test::MiniHttp;

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

// Results that are not default-constructible, carried through a future.
boost::asio::awaitable<std::optional<Result<StartedPairing>>> carried(boost::asio::awaitable<Result<StartedPairing>> a) {
  co_return co_await std::move(a);
}


// A pairing relay on a second loopback address that takes connections and never answers, so a
// session task stays in its connect until the test is over and cannot clear the session while a
// test looks at it.
struct SilentRelay {
  int fd = -1;
  int port = 0;
  // Listening is enough: the kernel completes the TCP connection from the backlog without an
  // accept, and the client then waits for an answer to its WebSocket handshake. Port 0 lets the
  // kernel choose, so rigs do not collide.
  SilentRelay() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.2");
    }
    port = ntohs(a.sin_port);
  }
  ~SilentRelay() {
    if (fd >= 0) ::close(fd);
  }
};

// An application with a pairing handle, a data directory of its own, and a tenant origin whose
// relay information document names the silent pairing relay.
struct Rig {
  std::shared_ptr<test::TestBackend::Shared> shared = std::make_shared<test::TestBackend::Shared>();
  fs::path root;
  std::unique_ptr<fw::AppCore> core;
  std::shared_ptr<PairingHandle> handle = std::make_shared<PairingHandle>();
  SilentRelay relay;
  // This must stay declared after relay, because the lambda copies the relay's port while the
  // members are being built.
  MiniHttp info{[port = relay.port](const std::string&) {
    return MiniHttp::response(200, R"({"pairing_relay_url":"ws://127.0.0.2:)" + std::to_string(port) + R"(/pair"})");
  }};

  Rig() {
    // mkdtemp writes the final name into this array, so it has to be a modifiable buffer and not a
    // literal.
    char tmpl[] = "/tmp/tavrin-pairing-XXXXXX";
    root = ::mkdtemp(tmpl);
    // The key store setting is global to the process. A key file in the test's own directory keeps
    // the desktop keyring out of it, and the destructor puts the default settings back.
    identity::KeyStoreSettings s;
    s.choice = identity::KeyStoreChoice::KeyFile;
    s.key_file = root / "wrapping-key";
    identity::configure_key_store(s);
    fw::AppOptions o;
    o.data_dir = root / "data";
    core = std::make_unique<fw::AppCore>(fw::AppContext{}, std::make_unique<test::TestBackend>(shared), o);
    core->states().manage(handle);
  }
  ~Rig() {
    // Shutdown comes first, while the handle, both servers and the directory that tasks may use
    // still exist.
    core->shutdown();
    identity::configure_key_store({});
    fs::remove_all(root);
  }

  fw::AppHandle app() { return fw::AppHandle(core.get()); }

  Result<StartedPairing> start(std::optional<std::string> tenant = std::nullopt) {
    // The place in op_lock is taken while the arguments are built, before the coroutine runs, just
    // as ConcurrentStartsRunInArrivalOrder does by hand.
    return *async::test::run(
        core->runtime(), carried(start_pairing(app(), *handle, tenant ? tenant : info.ws_origin(), handle->op_lock().enqueue())));
  }
  Status confirm() { return async::test::run(core->runtime(), confirm_pairing_sas(*handle)); }
  Status cancel() { return async::test::run(core->runtime(), cancel_pairing(*handle)); }

  // The session public key in the slot, or "" when it is empty.
  std::string session_key() {
    // The slot is passed as a parameter and not captured: parameters live in the coroutine frame,
    // while the lambda object is gone once this expression ends.
    return async::test::run(core->runtime(), [](std::shared_ptr<SessionSlot> s) -> boost::asio::awaitable<std::string> {
      auto slot = co_await s->lock();
      co_return *slot ? (*slot)->public_key_hex() : std::string();
    }(handle->session()));
  }
  // Ignoring the mark lets a test look at the slot after a failure without meeting a second error.
  bool has_payload() { return handle->payload().lock_ignoring_poison()->has_value(); }
};

// The link carries the session public key as 64 hex digits right after the scheme, that is from
// character 12 on.
std::string link_key(const std::string& link) { return link.substr(std::string("nostrpair://").size(), 64); }

}  // namespace

TEST(PairingStart, GenerationNumbering) {
  Rig rig;
  auto first = rig.start();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->number, 1u);
  EXPECT_EQ(rig.session_key(), link_key(first->link));
  EXPECT_TRUE(rig.has_payload());

  ASSERT_TRUE(rig.cancel());
  // A cancel uses up a number too: start gives 1, cancel raises the counter to 2, and the next
  // start is number 3.
  EXPECT_EQ(rig.handle->generation()->load(), 2u);
  EXPECT_EQ(rig.session_key(), "");
  EXPECT_FALSE(rig.has_payload());
  EXPECT_FALSE(rig.handle->outgoing().lock_ignoring_poison()->has_value());
  EXPECT_FALSE(rig.handle->cancel().lock_ignoring_poison()->has_value());

  auto third = rig.start();
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->number, 3u);
  // Each start makes a new session key, so an old link cannot match the new session.
  EXPECT_NE(link_key(third->link), link_key(first->link));
}

TEST(PairingStart, ConcurrentStartsRunInArrivalOrder) {
  Rig rig;
  // Places taken in request order; the coroutines are started the other way round.
  auto place_a = rig.handle->op_lock().enqueue();
  auto place_b = rig.handle->op_lock().enqueue();
  auto& rt = rig.core->runtime();
  auto fb = boost::asio::co_spawn(rt.make_strand(),
                                  carried(start_pairing(rig.app(), *rig.handle, rig.info.ws_origin(), std::move(place_b))),
                                  boost::asio::use_future);
  // The pause gives b time to run first. If starts were served by when their coroutine runs, b
  // would now take number 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto fa = boost::asio::co_spawn(rt.make_strand(),
                                  carried(start_pairing(rig.app(), *rig.handle, rig.info.ws_origin(), std::move(place_a))),
                                  boost::asio::use_future);
  auto a = *fa.get();
  auto b = *fb.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->number, 1u);
  EXPECT_EQ(b->number, 2u);
  EXPECT_EQ(rig.handle->generation()->load(), 2u);
  EXPECT_EQ(rig.session_key(), link_key(b->link)) << "only the second link stays live";
  // Both starts ran to the end, each with its own request for the relay information; the later one
  // then replaced the session.
  EXPECT_EQ(rig.info.requests().size(), 2u);
}

TEST(PairingStart, RefusedTenantStopsTheOldPairing) {
  Rig rig;
  ASSERT_TRUE(rig.start());
  auto r = rig.start(std::string("http://example.com"));
  ASSERT_FALSE(r);
  // The text names ws although http was given, because the tenant's scheme is mapped before the
  // URL is checked.
  EXPECT_EQ(r.error(), "WebSocket scheme not allowed: ws://example.com");
  // The counter and the empty slots show that the old pairing is stopped before the new tenant is
  // judged, so a refused start leaves no pairing at all.
  EXPECT_EQ(rig.handle->generation()->load(), 2u);
  EXPECT_EQ(rig.session_key(), "");
  EXPECT_FALSE(rig.has_payload());
  EXPECT_EQ(rig.confirm().error(), "no active pairing session");
}

TEST(PairingStart, PoisonedLocks) {
  Rig rig;
  rig.handle->cancel().lock_ignoring_poison().poison();
  auto r = rig.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPoisoned);
  EXPECT_EQ(rig.handle->generation()->load(), 1u) << "raised before the cancel lock is met";
  EXPECT_EQ(rig.cancel().error(), kPoisoned);
  rig.handle->reset();  // ignores the mark

  // Here the lock around the counter itself is poisoned, so the start fails before raising it and
  // the number stays 0.
  Rig other;
  other.handle->generation_lock().lock_ignoring_poison().poison();
  EXPECT_EQ(other.start().error(), kPoisoned);
  EXPECT_EQ(other.handle->generation()->load(), 0u);
}

TEST(PairingConfirm, TextsWithoutAPairingAndBeforeTheCode) {
  Rig rig;
  EXPECT_EQ(rig.confirm().error(), "no active pairing session");
  // Cancelling with nothing to cancel succeeds, however often it is repeated.
  EXPECT_TRUE(rig.cancel());
  EXPECT_TRUE(rig.cancel());
  ASSERT_TRUE(rig.start());
  // The session is still Waiting, since the silent relay never lets it get as far as a code to
  // confirm.
  EXPECT_EQ(rig.confirm().error(), "unexpected message type: expected state Confirming, got state Waiting");
  EXPECT_TRUE(rig.has_payload()) << "a refused confirmation keeps the credentials";
  rig.handle->outgoing().lock_ignoring_poison().poison();
  EXPECT_EQ(rig.confirm().error(), kPoisoned);
}

TEST(PairingCredentials, KeysInByteOrderAndTheIdentityKey) {
  // The secret is the number 3 in 32 big-endian bytes. Its public key, the x coordinate of three
  // times the secp256k1 base point, is the constant f930... used below.
  Secret32 three;
  three[31] = 3;
  auto keys = crypto::KeyPair::from_secret(three.span());
  ASSERT_TRUE(keys);
  // The keys must come out in byte order, hostOrigin, nsec, pubkey, relayUrl, and the one origin
  // passed in fills both the first and the last.
  const SecretString text = credentials_payload("https://t.example", *keys);
  const std::string nsec(encoding::nsec_encode(three.span()).view());
  EXPECT_EQ(text.view(), R"({"hostOrigin":"https://t.example","nsec":")" + nsec +
                             R"(","pubkey":"f93262067e0c95fcd8d9a57232d3beac19dc8289b3a4dfdf64b428e5b4c491d0",)"
                             R"("relayUrl":"https://t.example"})");
}

TEST(PairingCredentials, StoredSecretForms) {
  char tmpl[] = "/tmp/tavrin-pairing-id-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  // The file is replaced on each call, so a case never sees the secret of the one before it.
  auto write = [&](const std::string& secret) {
    std::ofstream(dir / "identity.json", std::ios::trunc)
        << identity::identity_file_text(secret, "f93262067e0c95fcd8d9a57232d3beac19dc8289b3a4dfdf64b428e5b4c491d0");
  };
  Secret32 three;
  three[31] = 3;
  const std::string hex = std::string(62, '0') + "03";
  for (const std::string& good : {hex, std::string(62, '0') + "03", std::string(encoding::nsec_encode(three.span()).view())}) {
    write(good);
    auto k = load_identity_keys(dir);
    ASSERT_TRUE(k) << good << ": " << k.error();
    EXPECT_EQ(k->public_key_hex(), "f93262067e0c95fcd8d9a57232d3beac19dc8289b3a4dfdf64b428e5b4c491d0");
  }
  // Hex is taken literally, so a leading space or a trailing line feed is refused and not trimmed.
  // Zero and the all-f value have the right length but lie outside the range of valid secp256k1
  // keys.
  for (const std::string& bad : {" " + hex, hex + "\n", std::string(64, '0'), std::string(64, 'f'), std::string("nsec1xyz")}) {
    write(bad);
    auto k = load_identity_keys(dir);
    ASSERT_FALSE(k) << bad;
    EXPECT_EQ(k.error(), "parse identity keys: Invalid secret key") << bad;
  }
  fs::remove_all(dir);
}
