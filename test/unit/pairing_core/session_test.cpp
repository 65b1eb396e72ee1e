// The desktop's state machine: every operation in every state, with a fake clock.
#include <gtest/gtest.h>

#include <map>

#include "base/crypto/nip44.hpp"

#include "kavel-core/src/pairing/session.hpp"
#include "support.hpp"

namespace kavel::pairing {
namespace {

using namespace std::chrono_literals;
using testing::FakeWorld;
using testing::hex;
using testing::make_env;
using testing::Phone;

// Lets the table test loop over the operations. A new one needs a case in op_name(), in Rig::run()
// and in the table's expected(), and an entry in its list of operations.
enum class Op { HandleOffer, ConfirmSas, SendPayload, HandleComplete, HandleAbort, AbortSession };
const char* op_name(Op op) {
  switch (op) {
    case Op::HandleOffer: return "handle_offer";
    case Op::ConfirmSas: return "confirm_sas";
    case Op::SendPayload: return "send_payload";
    case Op::HandleComplete: return "handle_complete";
    case Op::HandleAbort: return "handle_abort";
    case Op::AbortSession: return "abort_session";
  }
  // Reached only by a value that is no enumerator; it gives the function a result on every path.
  return "?";
}

// One desktop session together with the phone that talks to it and the fake world that supplies
// its clock. Members are initialised in the order they are declared, so world must stay before
// created, and created before s. Each test builds its own Rig, because the operations change the
// session for good.
struct Rig {
  // Held here as well as handed to the session's environment, so a test can move the clock after
  // the session has been made.
  std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
  NewSession created = new_source_session("wss://relay.example/pair", make_env(world));
  // Refers into this object's own created. A copy of a Rig would still refer to the first one's
  // session, so a Rig is used where it is built.
  PairingSession& s = created.session;
  Phone phone;
  // The phone must know the desktop's key before it sends. The body runs after all members exist,
  // so the key is there by now.
  Rig() { phone.desktop = s.public_key(); }

  // Drives the session into `target` through the real operations.
  void reach(PairingState target) {
    using S = PairingState;
    // A new session is already waiting, so there is nothing to drive.
    if (target == S::Waiting) return;
    // Aborted is entered straight from Waiting, without an offer, so such a session has no peer.
    // That lets the table show handle_abort refusing a finished session before it asks whether the
    // peer is known.
    if (target == S::Aborted) {
      ASSERT_TRUE(abort_session(s, AbortReason::UserDenied));
      return;
    }
    // From here each step moves the session on by one state, and the checks between them stop at
    // the one asked for: Waiting, Confirming, Transferring, PayloadExchanged, Completed. A failing
    // ASSERT leaves only this helper, not the test that called it, which is why the table test
    // checks the state again.
    ASSERT_TRUE(handle_offer(s, phone.send(phone.offer_for(s))));
    if (target == S::Confirming) return;
    ASSERT_TRUE(confirm_sas(s));
    if (target == S::Transferring) return;
    ASSERT_TRUE(send_payload(s, PayloadType::Custom, tavrin::SecretString("{\"nsec\":\"x\"}")));
    if (target == S::PayloadExchanged) return;
    // No comparison guards this last step: Completed, and any target not named above, ends here.
    ASSERT_TRUE(handle_complete(s, phone.send(Complete{true})));
  }

  // Runs one operation with a fresh event from the phone; "ok" or the display text.
  std::string run(Op op) {
    // The event is well formed and meant for this session even when the state forbids the
    // operation, so a refusal comes from the session's own checks and not from a bad message.
    switch (op) {
      case Op::HandleOffer: {
        auto r = handle_offer(s, phone.send(phone.offer_for(s)));
        return r ? "ok" : r.error().display();
      }
      case Op::ConfirmSas: {
        auto r = confirm_sas(s);
        return r ? "ok" : r.error().display();
      }
      case Op::SendPayload: {
        auto r = send_payload(s, PayloadType::Custom, tavrin::SecretString("p"));
        return r ? "ok" : r.error().display();
      }
      case Op::HandleComplete: {
        auto r = handle_complete(s, phone.send(Complete{true}));
        return r ? "ok" : r.error().display();
      }
      case Op::HandleAbort: {
        auto r = handle_abort(s, phone.send(Abort{AbortReason::Timeout}));
        return r ? "ok" : r.error().display();
      }
      // The sealed abort that may come back is dropped here; the tests that need it call
      // abort_session() themselves.
      case Op::AbortSession: {
        auto r = abort_session(s, AbortReason::UserDenied);
        return r ? "ok" : r.error().display();
      }
    }
    return "?";
  }
};

// Mirrors the text the session gives when an operation arrives in the wrong state. The required
// state is named first and the actual one after it.
std::string wrong_state(const char* expected, PairingState got) {
  return std::string("unexpected message type: expected state ") + expected + ", got state " +
         std::string(state_name(got));
}
// Used for the two abort operations, which accept several states and so cannot name a single
// expected one.
std::string terminal(PairingState got) {
  return "unexpected message type: expected non-terminal state, got state " + std::string(state_name(got));
}

// Six states, six operations and two ages give 72 combinations, each with its result text and the
// state afterwards. Changing the order of the session's checks shows up here as a different
// refusal text.
TEST(PairingStateMachine, EveryOperationInEveryState) {
  using S = PairingState;
  // AwaitingConfirmation is not in the list, since reach() has no step that leads to it.
  const std::vector<S> states = {S::Waiting, S::Confirming, S::Transferring, S::PayloadExchanged, S::Completed,
                                 S::Aborted};
  const std::vector<Op> ops = {Op::HandleOffer, Op::ConfirmSas,  Op::SendPayload,
                               Op::HandleComplete, Op::HandleAbort, Op::AbortSession};
  // A refused operation must leave the session where it was, so those rows carry the starting
  // state in after.
  struct Want {
    std::string result;
    S after;
  };
  // expected[op][state], for a fresh session and for one whose lifetime has passed.
  auto expected = [&](Op op, S st, bool expired) -> Want {
    const std::string expired_text = "session expired";
    switch (op) {
      case Op::HandleOffer:
        // Lifetime comes before state: an expired session answers "session expired" even where the
        // state alone would have refused the offer, as in Completed.
        if (expired) return {expired_text, st};
        return st == S::Waiting ? Want{"ok", S::Confirming} : Want{wrong_state("Waiting", st), st};
      case Op::ConfirmSas:
        if (expired) return {expired_text, st};
        return st == S::Confirming ? Want{"ok", S::Transferring} : Want{wrong_state("Confirming", st), st};
      case Op::SendPayload:
        if (expired) return {expired_text, st};
        return st == S::Transferring ? Want{"ok", S::PayloadExchanged} : Want{wrong_state("Transferring", st), st};
      case Op::HandleComplete:
        // Once the payload is out, the phone's answer is taken even after the lifetime.
        if (st == S::PayloadExchanged) return {"ok", S::Completed};
        // Checked only for the other states. An expired session in Transferring says it has
        // expired, while one in PayloadExchanged has already been answered above.
        if (expired) return {expired_text, st};
        return {wrong_state("PayloadExchanged", st), st};
      case Op::HandleAbort:
        // Being finished is tested before the missing peer, and expired is not consulted at all,
        // so a late abort from the phone still ends the session.
        if (st == S::Completed || st == S::Aborted) return {terminal(st), st};
        // Until an offer is accepted there is no key to hold the sender against, so an abort from
        // outside cannot end a waiting session.
        if (st == S::Waiting) return {"invalid pubkey: cannot accept abort before peer is known", st};
        return {"ok", S::Aborted};
      case Op::AbortSession:
        if (st == S::Completed || st == S::Aborted) return {terminal(st), st};
        // A local abort needs no peer and works in Waiting too, whatever the session's age.
        return {"ok", S::Aborted};
    }
    return {"?", st};
  };
  for (bool expired : {false, true}) {
    for (S st : states) {
      for (Op op : ops) {
        // Built anew for each combination, because the operation under test may change the state.
        Rig rig;
        rig.reach(st);
        // Guards against a failed reach(): without it the table would compare results for a state
        // the session never entered.
        ASSERT_EQ(rig.s.state, st);
        // The clock moves only after the state has been reached. Moved earlier, the steps in
        // reach() would themselves be refused as expired.
        if (expired) rig.world->advance(121s);
        const Want want = expected(op, st, expired);
        const std::string label = std::string(op_name(op)) + " in " + std::string(state_name(st)) +
                                  (expired ? " (expired)" : "");
        EXPECT_EQ(rig.run(op), want.result) << label;
        // Checked after refusals as well as successes, so an operation that reports an error but
        // still moves the state is caught.
        EXPECT_EQ(rig.s.state, want.after) << label;
      }
    }
  }
}

// The checks run in a fixed order: lifetime, then state, then role. Each step below breaks two or
// fewer of them and looks at which one is reported.
TEST(PairingStateMachine, RoleMustBeSource) {
  Rig rig;
  // Set directly on the record, because new_source_session() makes a source.
  rig.s.role = PairingRole::Target;
  const std::string want = "unexpected message type: expected role Source, got role Target";
  EXPECT_EQ(rig.run(Op::HandleOffer), want);
  EXPECT_EQ(rig.s.state, PairingState::Waiting);
  // The lifetime and the state are checked first.
  EXPECT_EQ(rig.run(Op::ConfirmSas), wrong_state("Confirming", PairingState::Waiting));
  // The state still suits an offer and the role is still wrong, so the text shows that expiry is
  // reported ahead of the role.
  rig.world->advance(121s);
  EXPECT_EQ(rig.run(Op::HandleOffer), "session expired");
  // The abort operations do not look at the role.
  EXPECT_EQ(rig.run(Op::AbortSession), "ok");
}

// Time is refused only when more than 120 seconds have passed, so exactly 120 is still in time.
TEST(PairingStateMachine, LifetimeIs120SecondsInclusive) {
  {
    Rig rig;
    rig.world->advance(120s);
    EXPECT_EQ(rig.run(Op::HandleOffer), "ok");
  }
  {
    Rig rig;
    // One nanosecond over the limit is enough. Rounding the elapsed time to whole seconds would
    // let this offer through.
    rig.world->advance(120s + 1ns);
    EXPECT_EQ(rig.run(Op::HandleOffer), "session expired");
    // Expiry refuses the operation but does not abort the session: the state stays and no peer is
    // recorded.
    EXPECT_EQ(rig.s.state, PairingState::Waiting);
    EXPECT_FALSE(rig.s.peer);
  }
  {
    Rig rig;  // a clock that reads earlier than the start counts as no time passed
    // Elapsed time comes out as -5 seconds here. It must not wrap round to a huge value and look
    // expired.
    rig.world->advance(-5s);
    EXPECT_EQ(rig.run(Op::HandleOffer), "ok");
  }
  {
    Rig rig;
    // The limit runs from the start of the session and is not renewed by an accepted offer, so it
    // also stops a later step.
    rig.reach(PairingState::Confirming);
    rig.world->advance(121s);
    EXPECT_EQ(rig.run(Op::ConfirmSas), "session expired");
    EXPECT_EQ(rig.s.state, PairingState::Confirming);
  }
}

TEST(PairingStateMachine, OfferVersionAndSessionId) {
  struct Case {
    std::string what;
    // A function rather than a ready Offer, because the right id is known only once the case's own
    // session exists.
    std::function<Offer(const PairingSession&)> offer;
    std::string expected;
  };
  // The id is 32 bytes, so this gives 64 digits; the malformed ids below are cut or extended from
  // it.
  auto id = [](const PairingSession& s) { return hex(s.session_id.span()); };
  auto upper = [&](const PairingSession& s) {
    std::string h = id(s);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (auto& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return h;
  };
  // The bad ids fail in different ways: 62 digits are 31 bytes, 66 are 33, 63 cannot pair up into
  // bytes, and "zz" keeps the length at 64 but is not hex. All give the same text. Upper case is
  // accepted, so the comparison does not depend on the case of the digits.
  const std::vector<Case> cases = {
      {"version 2", [&](const PairingSession& s) { return Offer{id(s), 2}; },
       "unexpected message type: expected version 1, got version 2"},
      {"version 0", [&](const PairingSession& s) { return Offer{id(s), 0}; },
       "unexpected message type: expected version 1, got version 0"},
      {"upper-case id", [&](const PairingSession& s) { return Offer{upper(s), 1}; }, "ok"},
      {"62 digits", [&](const PairingSession& s) { return Offer{id(s).substr(0, 62), 1}; }, "invalid session ID"},
      {"66 digits", [&](const PairingSession& s) { return Offer{id(s) + "00", 1}; }, "invalid session ID"},
      {"odd count", [&](const PairingSession& s) { return Offer{id(s).substr(0, 63), 1}; }, "invalid session ID"},
      {"not hex", [&](const PairingSession& s) { return Offer{"zz" + id(s).substr(2), 1}; }, "invalid session ID"},
      {"empty", [&](const PairingSession&) { return Offer{"", 1}; }, "invalid session ID"},
      {"another session's id",
       [&](const PairingSession& s) {
         std::string h = id(s);
         // Changes the last digit to one that is sure to differ: '0' becomes '1' and anything else
         // becomes '0'. The id stays well formed, so only the comparison with the session's own id
         // can refuse it.
         h[63] = h[63] == '0' ? '1' : '0';
         return Offer{h, 1};
       },
       "invalid session ID"},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto r = handle_offer(rig.s, rig.phone.send(c.offer(rig.s)));
    EXPECT_EQ(r ? "ok" : r.error().display(), c.expected) << c.what;
    // A refused offer leaves no trace. The session is still waiting, has bound no peer and has not
    // recorded the event's id.
    if (!r) {
      EXPECT_EQ(rig.s.state, PairingState::Waiting) << c.what;
      EXPECT_FALSE(rig.s.peer) << c.what;
      EXPECT_TRUE(rig.s.seen_ids.empty()) << c.what;
    }
  }
  // Without "version" the Offer counts as version 1.
  Rig rig;
  // NIP-44 derives the same conversation key from either side's secret key and the other's public
  // key, so the desktop can open what is encrypted here.
  auto key = tavrin::crypto::nip44::conversation_key(rig.phone.keys.secret_key().span(), rig.s.public_key());
  // Only the envelope of this event is wanted. The writer always puts "version" into an offer, so
  // the JSON without it is written by hand and replaces the content.
  Event e = rig.phone.send(Complete{true});
  e.content = *tavrin::crypto::nip44::encrypt("{\"type\":\"offer\",\"session_id\":\"" + id(rig.s) + "\"}", key->span());
  // The id and signature cover the content, so after the swap the event must be signed again or it
  // would not verify.
  EXPECT_TRUE(handle_offer(rig.s, testing::resign(e, rig.phone.keys)));
}

// Follows one pairing through offer, confirmation and payload, and works out each value a second
// time from the phone's keys and the QR secret. An error in the desktop's derivation then cannot
// agree with itself.
TEST(PairingStateMachine, AcceptedOfferGivesTheCodeBothSidesDerive) {
  Rig rig;
  const Event offer = rig.phone.send(rig.phone.offer_for(rig.s));
  auto code = handle_offer(rig.s, offer);
  ASSERT_TRUE(code);
  // The phone's side of the same derivations.
  auto shared = tavrin::crypto::ecdh_x_only(rig.phone.keys.secret_key().span(), rig.s.public_key());
  // Two inputs go in: the shared secret from the key exchange and the secret from the QR code. The
  // phone uses its own secret key with the desktop's public key and must arrive at the same pair.
  Sas sas = derive_sas(shared->span(), rig.created.qr.secret.span());
  EXPECT_EQ(*code, format_sas_code(sas.code));
  EXPECT_EQ(code->size(), 6u);
  EXPECT_EQ(rig.s.peer, rig.phone.keys.public_key());
  EXPECT_EQ(rig.s.sas_code, sas.code);
  // Recording the id is what lets a redelivery of this event be recognised later.
  EXPECT_TRUE(rig.s.seen_ids.contains(offer.id));

  auto confirm = confirm_sas(rig.s);
  ASSERT_TRUE(confirm);
  // Opening with the phone's secret key shows that the confirmation was sealed to the peer taken
  // from the offer.
  auto opened = open_with(rig.phone.keys.secret_key().span(), *confirm);
  ASSERT_TRUE(opened);
  // The order of the arguments matters: QR secret, session id, the desktop's key, the phone's key,
  // then the SAS key. Swapping the two public keys would give another hash, and the sides would no
  // longer agree.
  const Bytes32 want = transcript_hash(rig.created.qr.secret.span(), derive_session_id(rig.created.qr.secret.span()).span(),
                                       rig.s.public_key(), rig.phone.keys.public_key(), sas.key.span());
  EXPECT_EQ(std::get<SasConfirm>(*opened).transcript_hash, hex(want));

  auto payload = send_payload(rig.s, PayloadType::Custom, tavrin::SecretString("{\"nsec\":\"nsec1q\"}"));
  ASSERT_TRUE(payload);
  auto got = open_with(rig.phone.keys.secret_key().span(), *payload);
  ASSERT_TRUE(got);
  // The payload's own JSON must arrive unchanged after being escaped, encrypted and read back.
  EXPECT_EQ(std::get<Payload>(*got).payload.view(), "{\"nsec\":\"nsec1q\"}");
  EXPECT_EQ(std::get<Payload>(*got).payload_type, PayloadType::Custom);
}

TEST(PairingStateMachine, RedeliveredAndSecondOffers) {
  Rig rig;
  const Event offer = rig.phone.send(rig.phone.offer_for(rig.s));
  ASSERT_TRUE(handle_offer(rig.s, offer));
  // The relay session's order: handle_abort, handle_offer, handle_complete.
  auto a = handle_abort(rig.s, offer);
  // handle_abort looks for a known id before it looks at the kind of message, so the redelivered
  // offer is called a duplicate and not a wrong type.
  EXPECT_EQ(a.error().display(), "unexpected message type: expected new event, got duplicate event id");
  auto o = handle_offer(rig.s, offer);
  // handle_offer reports the state first, so the same event gets a different text here.
  EXPECT_EQ(o.error().display(), wrong_state("Waiting", PairingState::Confirming));
  // A new event with its own id, so it passes the duplicate check and handle_abort goes on to find
  // that it is an offer.
  const Event second = rig.phone.send(rig.phone.offer_for(rig.s));
  EXPECT_EQ(handle_abort(rig.s, second).error().display(), "unexpected message type: expected abort, got offer");
  EXPECT_EQ(handle_offer(rig.s, second).error().display(), wrong_state("Waiting", PairingState::Confirming));
  EXPECT_EQ(rig.s.state, PairingState::Confirming);
  // Only the accepted offer is recorded; neither refusal of the second one adds its id.
  EXPECT_EQ(rig.s.seen_ids.size(), 1u);
}

TEST(PairingStateMachine, AbortBeforeTheOffer) {
  Rig rig;
  const Event abort = rig.phone.send(Abort{AbortReason::SasMismatch});
  EXPECT_EQ(handle_abort(rig.s, abort).error().display(), "invalid pubkey: cannot accept abort before peer is known");
  // The same event is tried as an offer. It opens correctly and is then refused for its type, so a
  // stray abort cannot bind its sender as the peer.
  EXPECT_EQ(handle_offer(rig.s, abort).error().display(), "unexpected message type: expected offer, got abort");
  EXPECT_EQ(rig.s.state, PairingState::Waiting);
  EXPECT_TRUE(rig.s.seen_ids.empty());

  auto local = abort_session(rig.s, AbortReason::UserDenied);
  // Two layers are checked in turn: the call succeeded, and the optional event inside it is empty.
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->has_value()) << "no peer: nothing to send";
  EXPECT_EQ(rig.s.state, PairingState::Aborted);
  // Aborted is final: a second local abort is an error and not a silent success.
  EXPECT_EQ(abort_session(rig.s, AbortReason::UserDenied).error().display(), terminal(PairingState::Aborted));
}

// The phone's reason is handed back to the caller, the session ends, and the event's id is
// recorded as it is for an accepted offer.
TEST(PairingStateMachine, AbortFromThePhoneGivesItsReason) {
  Rig rig;
  rig.reach(PairingState::Confirming);
  const Event abort = rig.phone.send(Abort{AbortReason::SasMismatch});
  auto r = handle_abort(rig.s, abort);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, AbortReason::SasMismatch);
  EXPECT_EQ(abort_reason_name(*r), "SasMismatch");
  EXPECT_EQ(rig.s.state, PairingState::Aborted);
  EXPECT_TRUE(rig.s.seen_ids.contains(abort.id));
  // handle_abort ignores the lifetime
  Rig late;
  late.reach(PairingState::Transferring);
  // Far beyond the 120 seconds, so the abort is accepted only because its age is not looked at.
  late.world->advance(1h);
  EXPECT_TRUE(handle_abort(late.s, late.phone.send(Abort{AbortReason::Timeout})));
}

TEST(PairingStateMachine, LocalAbortWithAPeerIsSealed) {
  Rig rig;
  rig.reach(PairingState::Confirming);
  auto r = abort_session(rig.s, AbortReason::UserDenied);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  // The first star reaches the optional in the result and the second the event in the optional,
  // which is why has_value() is asserted before.
  auto opened = open_with(rig.phone.keys.secret_key().span(), **r);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::get<Abort>(*opened).reason, AbortReason::UserDenied);
  EXPECT_EQ(rig.s.state, PairingState::Aborted);
}

// Here an error does change the state. The phone's report of failure comes back as an error and
// also ends the session, so a caller must not take an error to mean that nothing happened.
TEST(PairingStateMachine, CompleteWithoutSuccessAborts) {
  Rig rig;
  rig.reach(PairingState::PayloadExchanged);
  const Event failed = rig.phone.send(Complete{false});
  auto r = handle_complete(rig.s, failed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unexpected message type: expected complete(success=true), got complete(success=false)");
  EXPECT_NE(r.error().display().find("success=false"), std::string::npos);
  EXPECT_EQ(rig.s.state, PairingState::Aborted);
  // Unlike an accepted event, the failed completion is not added to the seen ids.
  EXPECT_FALSE(rig.s.seen_ids.contains(failed.id));
}

TEST(PairingStateMachine, CompleteFromAStrangerOrOfAnotherKindIsRefused) {
  Rig rig;
  rig.reach(PairingState::PayloadExchanged);
  Phone stranger;
  stranger.keys = testing::key_from_hex("0000000000000000000000000000000000000000000000000000000000000009");
  // The stranger seals to the right desktop key, so its event is a proper completion and only the
  // sender is wrong.
  stranger.desktop = rig.s.public_key();
  auto r = handle_complete(rig.s, stranger.send(Complete{true}));
  // Only the start of the text is compared, up to the stranger's key; what follows is not fixed by
  // this test.
  EXPECT_EQ(r.error().display().rfind("invalid pubkey: event from " + stranger.keys.public_key_hex(), 0), 0u);
  // The id "x" is malformed, yet the text speaks of the message type: handle_complete refuses the
  // kind without judging the offer's fields.
  auto k = handle_complete(rig.s, rig.phone.send(Offer{"x", 1}));
  EXPECT_EQ(k.error().display(), "unexpected message type: expected complete, got offer");
  EXPECT_EQ(rig.s.state, PairingState::PayloadExchanged);
  // Neither refusal used up the session, so the real phone can still complete it.
  EXPECT_TRUE(handle_complete(rig.s, rig.phone.send(Complete{true})));
}

// One state refuses the payload and the other accepts it. The secret must leave the caller's hands
// in both, so an early return in send_payload() may not skip taking it over.
TEST(PairingStateMachine, PayloadTextIsTakenOverOnEveryPath) {
  for (PairingState st : {PairingState::Waiting, PairingState::Transferring}) {
    Rig rig;
    rig.reach(st);
    tavrin::SecretString payload("{\"nsec\":\"nsec1secret\"}");
    auto r = send_payload(rig.s, PayloadType::Custom, std::move(payload));
    EXPECT_EQ(r.ok(), st == PairingState::Transferring);
    // The caller's buffer was taken (and wiped when released); nothing of it is left there.
    EXPECT_EQ(payload.size(), 0u);  // NOLINT: checking the moved-from buffer on purpose
    // A size of zero could still leave an allocated buffer behind; a capacity of zero shows the
    // buffer itself was handed over.
    EXPECT_EQ(payload.capacity(), 0u);
  }
}

TEST(PairingSessionCreation, DrawsAValidKeyAndFillsTheRecord) {
  auto world = std::make_shared<FakeWorld>();
  const std::vector<std::uint8_t> zero(32, 0);
  // The order of the secp256k1 group. A secret key must lie between 1 and this number less one, so
  // both zero and the order itself have to be rejected.
  const auto order = testing::unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  const auto valid = testing::unhex("0000000000000000000000000000000000000000000000000000000000000011");
  // Key creation must draw again after each unusable value, so the third one becomes the key.
  // Accepting a value without the range check would fail the comparison below.
  world->os_script = {zero, order, valid};
  const auto secret = testing::unhex("a0a589e1c46221796c3dafa6d4ebe802c0877f146a01663125035539575b6a6a");
  // The QR secret comes from a separate source, so the redraws for the key do not shift which
  // bytes it gets.
  world->random_script = {secret};
  auto created = new_source_session("wss://relay.example/pair", make_env(world));
  const PairingSession& s = created.session;
  EXPECT_EQ(hex(s.keys.secret_key().span()), hex(valid));
  EXPECT_EQ(hex(s.secret.span()), hex(secret));
  // The id is not drawn but derived from the secret, so a phone that has read the QR code can work
  // it out too.
  EXPECT_EQ(hex(s.session_id.span()), hex(derive_session_id(s.secret.span()).span()));
  EXPECT_EQ(s.role, PairingRole::Source);
  EXPECT_EQ(s.state, PairingState::Waiting);
  EXPECT_EQ(s.relays, std::vector<std::string>{"wss://relay.example/pair"});
  // The peer and the code stay empty until an offer is accepted.
  EXPECT_FALSE(s.peer);
  EXPECT_FALSE(s.sas_code);
  EXPECT_FALSE(s.sas_key);
  EXPECT_EQ(s.lifetime, 120s);
  // The lifetime is measured from the fake world's monotonic reading, not from its Unix time.
  EXPECT_EQ(s.started, world->mono);
  EXPECT_TRUE(s.seen_ids.empty());

  const PairingQr& qr = created.qr;
  // The QR code must repeat what the session holds, since the phone has only this to find the
  // relay, address the desktop and derive the same values.
  EXPECT_EQ(qr.relays, s.relays);
  EXPECT_EQ(qr.session_pubkey, s.public_key());
  EXPECT_EQ(hex(qr.secret.span()), hex(secret));
  EXPECT_EQ(qr.version, 1u);

  // With the system's randomness, two sessions share nothing.
  auto a = new_source_session("wss://r");
  auto b = new_source_session("wss://r");
  EXPECT_NE(a.session.public_key(), b.session.public_key());
  EXPECT_NE(hex(a.session.secret.span()), hex(b.session.secret.span()));
}

TEST(PairingSessionCreation, SignsEventsWithTheSessionKey) {
  Rig rig;
  // The last field is the creation time. Left empty, it is filled in from the clock when the event
  // is signed.
  UnsignedEvent auth{22242, {{"relay", "wss://r"}, {"challenge", "c"}}, "", std::nullopt};
  auto e = sign_session_event(rig.s, auth);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->created_at, rig.world->unix);
  EXPECT_EQ(e->kind, 22242);
  EXPECT_EQ(e->pubkey, rig.s.public_key());
  EXPECT_TRUE(verify_event(*e));
  auth.created_at = 42;
  // A time that is already set is kept as it is.
  EXPECT_EQ(sign_session_event(rig.s, auth)->created_at, 42u);
  // Works in any state and after the lifetime.
  rig.reach(PairingState::Aborted);
  rig.world->advance(1h);
  EXPECT_TRUE(sign_session_event(rig.s, auth));
}

// Each factory function is paired with its full text, so changed wording or a swapped prefix is
// caught.
TEST(PairingErrors, DisplayTexts) {
  const std::vector<std::pair<PairingError, std::string>> cases = {
      {PairingError::invalid_qr_uri("x"), "invalid QR URI: x"},
      {PairingError::invalid_session_id(), "invalid session ID"},
      {PairingError::sas_code_mismatch(), "SAS mismatch"},
      {PairingError::transcript_mismatch(), "transcript hash mismatch"},
      {PairingError::unexpected_message("a", "b"), "unexpected message type: expected a, got b"},
      {PairingError::session_expired(), "session expired"},
      {PairingError::nip44_failure("invalid MAC"), "NIP-44 error: invalid MAC"},
      {PairingError::json_failure("trailing characters at line 1 column 3"),
       "JSON error: trailing characters at line 1 column 3"},
      {PairingError::invalid_pubkey("no peer pubkey set"), "invalid pubkey: no peer pubkey set"},
      {PairingError::signing_failed("signature error"), "event signing failed: signature error"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.display(), text);
  // The numeric values are pinned too. Adding an enumerator before this one would shift it and
  // fail here.
  EXPECT_EQ(static_cast<int>(PairingErrorKind::SigningFailed), 9);
  EXPECT_EQ(state_name(PairingState::AwaitingConfirmation), "AwaitingConfirmation");
  // Aborted being 6 means AwaitingConfirmation has a number of its own, although the state table
  // above never enters it.
  EXPECT_EQ(static_cast<int>(PairingState::Aborted), 6);
  EXPECT_EQ(role_name(PairingRole::Target), "Target");
}

}  // namespace
}  // namespace kavel::pairing
