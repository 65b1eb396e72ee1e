/*
 * Pins the text frames that pairing exchanges with a relay. The writers are compared byte for
 * byte, and the readers are fed accepted and refused frames from tables that give the expected
 * result beside each input. One event text serves both the writer and the event tests. Everything
 * works on strings, so no test needs a connection, a session or a key pair.
 */
#include "pairing/relay_frames.hpp"

#include <gtest/gtest.h>

using namespace tavrin::pairing;

namespace {
const std::string kId(64, 'a');
const std::string kOther(64, 'b');
// The id, key and signature are filler digits of the right hex length (64, 64 and 128), so this
// has the shape of an event without a valid signature. The field order matters: Writers expects
// the same bytes back after parsing and writing.
const std::string kEvent =
    R"({"id":")" + std::string(64, '1') + R"(","pubkey":")" + std::string(64, '2') +
    R"(","created_at":1700000000,"kind":24134,"tags":[["p",")" + std::string(64, '3') +
    R"("]],"content":"x","sig":")" + std::string(128, '4') + R"("})";
}  // namespace

TEST(RelayFrames, Writers) {
  const std::string key(64, 'c');
  EXPECT_EQ(req_message(key), R"(["REQ","pair",{"#p":[")" + key + R"("],"kinds":[24134]}])");
  auto event = kavel::pairing::event_from_text(kEvent);
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event_message(*event), "[\"EVENT\"," + kEvent + "]");
  EXPECT_EQ(auth_message(*event), "[\"AUTH\"," + kEvent + "]");
}

TEST(RelayFrames, AuthChallenge) {
  // nullopt means "not a challenge", while an empty string is a challenge, so callers must test
  // for presence and not for emptiness. Extra elements are ignored; text after the array refuses
  // the frame.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"(["AUTH","abc"])", "abc"},
      {R"( ["AUTH",""] )", ""},
      {R"(["AUTH","abc","extra"])", "abc"},
      {R"(["AUTH",5])", std::nullopt},
      {R"(["AUTH"])", std::nullopt},
      {R"(["auth","abc"])", std::nullopt},
      {R"(["AUTH","abc"] x)", std::nullopt},
      {R"({"AUTH":"abc"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_auth_challenge(text), want) << text;
}

TEST(RelayFrames, AuthOkInTheOrderOfItsChecks) {
  using K = AuthOk::Kind;
  struct Case {
    std::string text;
    K kind;
    std::string error;
  };
  // The rows fix the order: element count, id type, id match, flag type. With another id, two
  // elements are malformed but three are NotTheAnswer, even with a bad flag. A missing or
  // non-string reason falls back to "auth rejected" behind the same prefix, which doubles the
  // words; an empty reason stays empty.
  const std::vector<Case> cases = {
      {R"(["OK",")" + kId + R"(",true])", K::Accepted, ""},
      {R"(["OK",")" + kId + R"(",true,"fine",1])", K::Accepted, ""},
      {R"(["OK",")" + kId + R"(",false,""])", K::Failed, "auth rejected: "},
      {R"(["OK",")" + kId + R"(",false,"restricted: no"])", K::Failed, "auth rejected: restricted: no"},
      {R"(["OK",")" + kId + R"(",false])", K::Failed, "auth rejected: auth rejected"},
      {R"(["OK",")" + kId + R"(",false,7])", K::Failed, "auth rejected: auth rejected"},
      {R"(["OK",")" + kId + R"(",false,null])", K::Failed, "auth rejected: auth rejected"},
      {R"(["OK"])", K::Failed, "malformed auth OK frame"},
      {R"(["OK",")" + kOther + R"("])", K::Failed, "malformed auth OK frame"},
      {R"(["OK",5,"x"])", K::Failed, "auth OK event id must be a string"},
      {R"(["OK",")" + kOther + R"(","x"])", K::NotTheAnswer, ""},
      {R"(["OK",")" + kId + R"(","true"])", K::Failed, "auth OK success flag must be a boolean"},
      {R"(["OK",")" + std::string(64, 'A') + R"(",true])", K::NotTheAnswer, ""},
      {R"([])", K::NotTheAnswer, ""},
      {R"(["NOTICE","hi"])", K::NotTheAnswer, ""},
      {R"("OK")", K::NotTheAnswer, ""},
  };
  for (const auto& c : cases) {
    AuthOk got = parse_auth_ok_frame(c.text, kId);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.error, c.error) << c.text;
  }
}

TEST(RelayFrames, EndOfStoredEvents) {
  EXPECT_TRUE(is_eose_frame(R"(["EOSE","pair"])"));
  EXPECT_TRUE(is_eose_frame(R"(["EOSE","pair","more",1])"));
  EXPECT_FALSE(is_eose_frame(R"(["EOSE","other"])"));
  EXPECT_FALSE(is_eose_frame(R"(["eose","pair"])"));
  EXPECT_FALSE(is_eose_frame(R"(["EOSE"])"));
  EXPECT_FALSE(is_eose_frame(R"(["EOSE","pair"]])"));
}

TEST(RelayFrames, Events) {
  auto ok = parse_event_frame(R"(["EVENT","pair",)" + kEvent + "]", "pair");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->kind, 24134);
  EXPECT_TRUE(parse_event_frame(R"(["EVENT","pair",)" + kEvent + R"(,"extra"])", "pair"));
  // Each frame breaks one rule: subscription, missing event, event not an object, incomplete
  // event, letter case of the label, text after the array.
  for (const std::string& no : {std::string(R"(["EVENT","other",)") + kEvent + "]", std::string(R"(["EVENT","pair"])"),
                                std::string(R"(["EVENT","pair",[1]])"), std::string(R"(["EVENT","pair",{"id":"x"}])"),
                                std::string(R"(["event","pair",)") + kEvent + "]", std::string(R"(["EVENT","pair",)") + kEvent + "] x"}) {
    EXPECT_FALSE(parse_event_frame(no, "pair")) << no;
  }
}
