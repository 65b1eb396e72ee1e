// The envelope: sealing, the checks of an incoming event in their order, opening.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/crypto/nip44.hpp"
#include "kavel-core/src/pairing/envelope.hpp"
#include "support.hpp"

namespace kavel::pairing {
namespace {

using testing::FakeWorld;
using testing::make_env;
using testing::Phone;
using testing::resign;

// Gives each test a fresh source session in a fake world and a phone that addresses its events to
// it. Member order matters: world must exist before created uses it, and s refers into created, so
// created must not be replaced while a test runs.
struct EnvelopeTest : ::testing::Test {
  std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
  NewSession created = new_source_session("wss://relay.example/pair", make_env(world));
  PairingSession& s = created.session;
  Phone phone;
  void SetUp() override { phone.desktop = s.public_key(); }

  // Flattens the result to text so that tables can compare success and failure alike.
  std::string check(const Event& e) {
    auto r = check_event(s, e);
    return r ? "ok" : r.error().display();
  }
};

TEST_F(EnvelopeTest, ChecksAnIncomingEventInOrder) {
  const Event good = phone.send(phone.offer_for(s));
  ASSERT_EQ(check(good), "ok");
  const std::string own = s.public_key_hex();
  std::string upper = own;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string other_key(64, '1');

  // Id, signature and p-tag failures all begin with "invalid pubkey", so the table compares whole
  // texts to tell which check refused the event.
  const std::string bad_id = "invalid pubkey: event verification failed: invalid event id";
  const std::string bad_sig = "invalid pubkey: event verification failed: invalid signature";
  const std::string no_p = "invalid pubkey: event p-tag does not match our ephemeral pubkey";
  struct Case {
    const char* what;
    std::function<Event(Event)> change;
    std::string expected;
  };
  // Each change gets its own copy of the good event. Without resign the id or signature is stale
  // and the first checks must refuse it; with resign both are valid again, so the result comes
  // from the kind or tag check. One tag named exactly "p" with our lower-case key is enough, at
  // any position and with further elements after the key.
  const std::vector<Case> cases = {
      {"content changed after signing", [](Event e) { e.content += "A"; return e; }, bad_id},
      {"created_at changed", [](Event e) { ++e.created_at; return e; }, bad_id},
      {"signature changed", [](Event e) { e.sig[10] ^= 1; return e; }, bad_sig},
      {"author that is not a curve point",
       [](Event e) {
         // 32 bytes of 0xff exceed the field prime of secp256k1, so no point has this x
         // coordinate. The id is recomputed to get past the id check, which leaves the signature
         // check to refuse the key.
         e.pubkey.fill(0xff);
         e.id = compute_event_id(e.pubkey, e.created_at, e.kind, e.tags, e.content);
         return e;
       },
       bad_sig},
      {"wrong id and wrong kind: the id first", [](Event e) { e.kind = 1; return e; }, bad_id},
      {"kind 1", [this](Event e) { e.kind = 1; return resign(e, phone.keys); },
       "unexpected message type: expected kind 24134, got kind 1"},
      {"kind 24133", [this](Event e) { e.kind = 24133; return resign(e, phone.keys); },
       "unexpected message type: expected kind 24134, got kind 24133"},
      {"wrong kind and no p tag: the kind first",
       [this](Event e) { e.kind = 4; e.tags.clear(); return resign(e, phone.keys); },
       "unexpected message type: expected kind 24134, got kind 4"},
      {"no tags", [this](Event e) { e.tags.clear(); return resign(e, phone.keys); }, no_p},
      {"our key in upper case", [&](Event e) { e.tags = {{"p", upper}}; return resign(e, phone.keys); }, no_p},
      {"\"P\" tag", [&](Event e) { e.tags = {{"P", own}}; return resign(e, phone.keys); }, no_p},
      {"another key", [&](Event e) { e.tags = {{"p", other_key}}; return resign(e, phone.keys); }, no_p},
      {"\"p\" alone", [&](Event e) { e.tags = {{"p"}}; return resign(e, phone.keys); }, no_p},
      {"our key with a space", [&](Event e) { e.tags = {{"p", own + " "}}; return resign(e, phone.keys); }, no_p},
      {"our key in an \"e\" tag", [&](Event e) { e.tags = {{"e", own}}; return resign(e, phone.keys); }, no_p},
      {"matching tag after others",
       [&](Event e) { e.tags = {{"p"}, {"e", "x"}, {"p", other_key}, {"p", own, "wss://r"}}; return resign(e, phone.keys); },
       "ok"},
      {"a second p tag for another key", [&](Event e) { e.tags = {{"p", own}, {"p", other_key}}; return resign(e, phone.keys); },
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.change(good)), c.expected) << c.what;
}

TEST_F(EnvelopeTest, DuplicatesAreRefusedAfterTheSignatureCheck) {
  const Event offer = phone.send(phone.offer_for(s));
  // Accepting the offer is what makes its id known to the session; the next check of the same
  // event then reports a duplicate.
  ASSERT_TRUE(handle_offer(s, offer));
  EXPECT_EQ(check(offer), "unexpected message type: expected new event, got duplicate event id");
  // A forged copy with other content fails as a forgery, not as a duplicate.
  Event forged = offer;
  // The swap guarantees a different character whatever stood there. The event keeps the id of the
  // accepted offer, so a duplicate lookup placed before verification would give the wrong answer
  // here.
  forged.content[5] = forged.content[5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(check(forged), "invalid pubkey: event verification failed: invalid event id");
  // Another event from the same phone is no duplicate.
  Event other = phone.send(phone.offer_for(s));
  // The check judges the envelope and not the message inside, so a second offer passes at this
  // stage.
  EXPECT_EQ(check(other), "ok");
}

TEST_F(EnvelopeTest, SenderMustBeThePeerOnceKnown) {
  Phone stranger;
  stranger.keys = testing::key_from_hex("0000000000000000000000000000000000000000000000000000000000000003");
  stranger.desktop = s.public_key();
  const Event before = stranger.send(Complete{true});
  EXPECT_TRUE(check_sender(s, before)) << "no peer yet: any correctly addressed, signed event passes";

  // The accepted offer makes its author the peer. From here a well-signed and correctly addressed
  // event from another key is refused, and the error names the actual sender first, then the
  // expected one.
  ASSERT_TRUE(handle_offer(s, phone.send(phone.offer_for(s))));
  const Event from_stranger = stranger.send(Complete{true});
  auto r = check_sender(s, from_stranger);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid pubkey: event from " + stranger.keys.public_key_hex() + " but expected " +
                                     phone.keys.public_key_hex());
  EXPECT_TRUE(check_sender(s, phone.send(Complete{true})));
}

TEST_F(EnvelopeTest, ContentLengthIsCheckedBeforeDecrypting) {
  const Event good = phone.send(Complete{true});
  struct Case {
    std::size_t length;
    std::string expected_prefix;
  };
  // Both limits follow from the NIP-44 layout: version 1, nonce 32, length 2, padded text, MAC 32.
  // The smallest padding of 32 gives 99 bytes, or 132 base64 characters; the largest of 65536
  // gives 65603 bytes, or 87472 characters.
  const std::string range = "unexpected message type: expected NIP-44 content (132\u201387472 chars), got ";
  // The lengths sit on both sides of each limit. Those just inside reach the decryption and fail
  // there, since a run of 'A' is no valid payload.
  const std::vector<Case> cases = {
      {0, range + "0 chars"},
      {131, range + "131 chars"},
      {132, "NIP-44 error: "},
      {87472, "NIP-44 error: "},
      {87473, range + "87473 chars"},
  };
  for (const auto& c : cases) {
    Event e = good;
    // This leaves the id and signature stale, yet the errors expected are about the content:
    // open_message leaves verification to check_event, so callers need both.
    e.content = std::string(c.length, 'A');
    auto r = open_message(s, e);
    ASSERT_FALSE(r) << c.length;
    // rfind from position 0 is a "starts with" test. The rest of a NIP-44 error is not fixed here,
    // so the error kind is compared as well.
    EXPECT_EQ(r.error().display().rfind(c.expected_prefix, 0), 0u) << c.length << ": " << r.error().display();
    if (c.expected_prefix == "NIP-44 error: ") {
      EXPECT_EQ(r.error().kind(), PairingErrorKind::Nip44Failure);
    }
  }
}

TEST_F(EnvelopeTest, PlaintextMustBeUtf8AndAMessage) {
  // The conversation key is the same from either side, so the phone's secret key with the
  // session's public key yields what the session derives for itself.
  auto key = tavrin::crypto::nip44::conversation_key(phone.keys.secret_key().span(), s.public_key());
  // Bypasses the message writer to put arbitrary bytes into a correctly encrypted and signed
  // event, so a refusal must come from the steps after decryption.
  auto with_plaintext = [&](std::string_view plaintext) {
    Event e = phone.send(Complete{true});
    e.content = *tavrin::crypto::nip44::encrypt(plaintext, key->span());
    return resign(e, phone.keys);
  };
  struct Case {
    std::string plaintext;
    std::string expected;
  };
  // The UTF-8 check runs before the JSON parser, so the first case is a NIP-44 error. Columns
  // count from 1: in the ping message the closing quote of "ping" is character 14. The missing
  // field is reported without a position.
  const std::vector<Case> cases = {
      {"{\"type\":\"complete\",\"success\":\"\xff\"}", "NIP-44 error: invalid UTF-8 in plaintext"},
      {"not json", "JSON error: expected ident at line 1 column 2"},
      {"{\"type\":\"ping\"}",
       "JSON error: unknown variant `ping`, expected one of `offer`, `sas-confirm`, `payload`, `complete`, `abort` "
       "at line 1 column 14"},
      {"{\"type\":\"complete\"}", "JSON error: missing field `success`"},
  };
  for (const auto& c : cases) {
    auto r = open_message(s, with_plaintext(c.plaintext));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.expected);
  }
  // The longest plaintext NIP-44 carries still opens (as JSON with trailing white space).
  std::string longest = "{\"type\":\"complete\",\"success\":true}";
  longest.resize(65535, ' ');
  // Padded to 65536 bytes, this text yields content of exactly 87472 characters, so the upper
  // length limit is also met by a message that opens.
  auto r = open_message(s, with_plaintext(longest));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(std::get<Complete>(*r).success);
}

TEST_F(EnvelopeTest, SealsForThePeerOnly) {
  // Before an offer there is no key to encrypt to, and sealing must return an error instead of an
  // event.
  auto none = seal_message(s, Abort{AbortReason::UserDenied});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "invalid pubkey: no peer pubkey set");

  ASSERT_TRUE(handle_offer(s, phone.send(phone.offer_for(s))));
  auto sealed = seal_message(s, Abort{AbortReason::UserDenied});
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->kind, 24134);
  EXPECT_EQ(sealed->pubkey, s.public_key());
  ASSERT_EQ(sealed->tags.size(), 1u);
  EXPECT_EQ(sealed->tags[0], (Tag{"p", phone.keys.public_key_hex()}));
  EXPECT_TRUE(verify_event(*sealed));
  // Opening with the phone's secret key shows that the content is encrypted for the same key that
  // the p tag names.
  auto opened = open_with(phone.keys.secret_key().span(), *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::get<Abort>(*opened).reason, AbortReason::UserDenied);
}

TEST(EnvelopeCreatedAt, LiesWithinTheLast30Seconds) {
  // With the system's clock and randomness.
  auto created = new_source_session("wss://r");
  PairingSession& s = created.session;
  // Sealing needs only the peer's key, so it is set directly and no offer is handled.
  s.peer = testing::key_from_hex("0000000000000000000000000000000000000000000000000000000000000005").public_key();
  // The offset is random, hence the many rounds. The clock is read on both sides of the call, so a
  // second that ticks over in between cannot fail the test.
  for (int i = 0; i < 200; ++i) {
    const auto before = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    auto e = seal_message(s, Complete{true});
    const auto after = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    ASSERT_TRUE(e);
    EXPECT_LE(e->created_at, after);
    // Adding 30 on the left avoids an unsigned subtraction that could wrap.
    EXPECT_GE(e->created_at + 30, before);
  }
  // The offset is the draw modulo 31, and never takes created_at below 0.
  auto kp = testing::key_from_hex("0000000000000000000000000000000000000000000000000000000000000007");
  struct Case {
    std::uint64_t now, draw, expected;
  };
  // At 1000, draw 30 gives 970 and draw 31 wraps to offset 0. The largest draw leaves 15 modulo
  // 31, giving 985. At time 10 an offset of 30 would go below zero, so the result is 0.
  for (const Case& c : {Case{1000, 30, 970}, Case{1000, 31, 1000}, Case{1000, ~std::uint64_t{0}, 1000 - (~std::uint64_t{0} % 31)},
                        Case{10, 30, 0}, Case{0, 5, 0}}) {
    SealInputs in;
    in.unix_now = c.now;
    in.offset_draw = c.draw;
    auto e = seal_with(kp, kp.public_key(), Complete{true}, in);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->created_at, c.expected) << c.now << " " << c.draw;
  }
}

}  // namespace
}  // namespace kavel::pairing
