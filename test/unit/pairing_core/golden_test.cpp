// The shared golden vectors (test/vectors/pairing-golden.json, computed by an independent
// implementation in test/peers/): derivations, link, writer bytes and sealed events, the last
// produced by a session driven with the vectors' random inputs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json/json.hpp"
#include "support.hpp"

namespace kavel::pairing {
namespace {

namespace json = tavrin::json;
using testing::hex;
using testing::unhex;
using testing::unhex32;

// Parses the vectors once, on first use, and keeps them until the process ends, so references into
// them stay valid across tests. An unreadable file yields empty text, which fails to parse and
// throws with the file's name.
const json::Value& golden() {
  static const json::Value v = [] {
    std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/test/vectors/pairing-golden.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = json::parse(ss.str());
    if (!parsed) throw std::runtime_error("pairing-golden.json: " + parsed.error());
    return *parsed;
  }();
  return v;
}

std::string str(const json::Value& v, const char* key) { return v.at(key).get<std::string>(); }

// Looks the event up by name and throws when there is none, so a misspelt name fails the test
// instead of yielding a wrong step.
const json::Value& step(std::string_view name) {
  for (const auto& e : golden().at("events"))
    if (e.at("name") == name) return e;
  throw std::runtime_error("no golden event " + std::string(name));
}

SealInputs seal_inputs(const json::Value& s) {
  SealInputs in;
  in.unix_now = s.at("unix_now").get<std::uint64_t>();
  // The draw is a decimal string in the vectors, unlike unix_now. It can use all 64 bits, while a
  // double holds integers exactly only up to 2^53.
  in.offset_draw = std::stoull(str(s, "offset_draw"));
  in.nonce = unhex32(str(s, "nonce"));
  in.aux = unhex32(str(s, "aux"));
  return in;
}

TEST(PairingGolden, Derivations) {
  const auto& in = golden().at("inputs");
  const auto& d = golden().at("derived");
  const Bytes32 secret = unhex32(str(in, "pairing_secret"));
  const auto desktop = testing::key_from_hex(str(in, "desktop_secret_key"));
  const auto phone = testing::key_from_hex(str(in, "phone_secret_key"));
  EXPECT_EQ(desktop.public_key_hex(), str(d, "desktop_pubkey"));
  EXPECT_EQ(phone.public_key_hex(), str(d, "phone_pubkey"));
  const tavrin::Secret32 sid = derive_session_id(secret);
  EXPECT_EQ(hex(sid.span()), str(d, "session_id"));
  // Computed from the desktop's side; the phone's secret key with the desktop's public key would
  // give the same value.
  auto shared = tavrin::crypto::ecdh_x_only(desktop.secret_key().span(), phone.public_key());
  ASSERT_TRUE(shared);
  EXPECT_EQ(hex(shared->span()), str(d, "shared_secret"));
  Sas sas = derive_sas(shared->span(), secret);
  EXPECT_EQ(hex(sas.key.span()), str(d, "sas_key"));
  EXPECT_EQ(sas.code, d.at("sas_code").get<std::uint32_t>());
  EXPECT_EQ(format_sas_code(sas.code), str(d, "sas_text"));
  // The order is session id, desktop key, phone key, SAS key. Both sides must keep it, or their
  // hashes differ.
  EXPECT_EQ(hex(transcript_hash(secret, sid.span(), desktop.public_key(), phone.public_key(), sas.key.span())),
            str(d, "transcript_hash"));

  PairingQr qr;
  qr.relays = {str(in, "relay")};
  qr.session_pubkey = desktop.public_key();
  qr.secret = tavrin::Secret32(secret);
  EXPECT_EQ(pairing_qr_uri(qr), str(d, "link"));
}

TEST(PairingGolden, WriterBytesAreJsonStringify) {
  std::vector<std::string> texts;
  for (const auto& t : golden().at("writer")) texts.push_back(t.get<std::string>());
  for (const auto& e : golden().at("events")) texts.push_back(str(e, "plaintext"));
  // Each text is parsed and written again and must come back unchanged, which fixes field order,
  // spacing and escapes. A text that parses but is written differently fails here.
  for (const auto& text : texts) {
    auto m = parse_pairing_message(text);
    ASSERT_TRUE(m) << text << ": " << m.error();
    EXPECT_EQ(serialize_pairing_message(*m).view(), text);
  }
}

TEST(PairingGolden, SealedEventsAreByteForByte) {
  const auto& in = golden().at("inputs");
  const auto desktop = testing::key_from_hex(str(in, "desktop_secret_key"));
  const auto phone = testing::key_from_hex(str(in, "phone_secret_key"));
  for (const auto& e : golden().at("events")) {
    // The direction decides both keys: the sender's pair signs, the recipient's public key is
    // sealed to, and the recipient's secret key opens the event below.
    const bool from_desktop = str(e, "from") == "desktop";
    const auto& sender = from_desktop ? desktop : phone;
    const auto& recipient = from_desktop ? phone : desktop;
    auto message = parse_pairing_message(str(e, "plaintext"));
    ASSERT_TRUE(message);
    auto sealed = seal_with(sender, recipient.public_key(), *message, seal_inputs(e.at("seal")));
    ASSERT_TRUE(sealed) << sealed.error().display();
    // With time, offset, nonce and aux all given, sealing is deterministic, so id, content and
    // signature can be compared as text.
    EXPECT_EQ(event_to_text(*sealed), json::dump(e.at("event"))) << str(e, "name");

    // And the golden event reads, verifies and opens for its recipient.
    auto read = event_from_value(e.at("event"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(verify_event(*read));
    auto opened = open_with(recipient.secret_key().span(), *read);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(serialize_pairing_message(*opened).view(), str(e, "plaintext"));
  }
}

// A session created and driven with the vectors' random inputs produces the golden events.
struct GoldenSession {
  std::shared_ptr<testing::FakeWorld> world = std::make_shared<testing::FakeWorld>();
  // Optional because the session can only be created after the constructor has filled the scripts
  // it draws from.
  std::optional<NewSession> created;

  GoldenSession() {
    const auto& in = golden().at("inputs");
    // Both scripts must be set before new_source_session runs. The session key comes from the
    // system's random source and the pairing secret from the other one, so the two are scripted
    // apart.
    world->os_script = {unhex(str(in, "desktop_secret_key")), std::vector<std::uint8_t>(16, 7)};
    world->random_script = {unhex(str(in, "pairing_secret"))};
    created.emplace(new_source_session(str(in, "relay"), testing::make_env(world)));
  }
  PairingSession& s() { return created->session; }

  // The next seal draws the golden step's inputs.
  void script_seal(const json::Value& golden_step) {
    // Sets the clock and replaces the random script for a single seal, so it must be called again
    // before each seal whose bytes are compared. The order of the script is nonce, offset draw,
    // aux.
    const SealInputs in = seal_inputs(golden_step.at("seal"));
    world->unix = in.unix_now;
    std::vector<std::uint8_t> draw(8);
    // The draw is handed over as little-endian bytes: 258, or 0x0102, becomes 02 01 followed by
    // six zeros.
    for (int i = 0; i < 8; ++i) draw[i] = static_cast<std::uint8_t>(in.offset_draw >> (8 * i));
    world->random_script = {std::vector<std::uint8_t>(in.nonce.begin(), in.nonce.end()), draw,
                            std::vector<std::uint8_t>(in.aux.begin(), in.aux.end())};
  }
  Event event(std::string_view name) { return *event_from_value(step(name).at("event")); }
};

TEST(PairingGolden, SessionRunGivesTheGoldenCodeAndEvents) {
  GoldenSession g;
  // An equal link shows that the session really took its key and secret from the scripts; the
  // later events depend on both.
  EXPECT_EQ(pairing_qr_uri(g.created->qr), str(golden().at("derived"), "link"));

  // The steps must run in this order, since each one works on the state the previous one left:
  // offer, confirmation, payload, complete. Only the two events the desktop seals need a script;
  // the phone's come ready from the vectors.
  auto code = handle_offer(g.s(), g.event("offer"));
  ASSERT_TRUE(code) << code.error().display();
  EXPECT_EQ(*code, str(golden().at("derived"), "sas_text"));

  g.script_seal(step("sas_confirm"));
  auto confirm = confirm_sas(g.s());
  ASSERT_TRUE(confirm) << confirm.error().display();
  EXPECT_EQ(event_to_text(*confirm), json::dump(step("sas_confirm").at("event")));

  g.script_seal(step("payload"));
  auto payload_message = parse_pairing_message(str(step("payload"), "plaintext"));
  // p refers into payload_message, which must outlive it, and the payload is moved out by the next
  // call, so it must not be read afterwards.
  auto& p = std::get<Payload>(*payload_message);
  auto sent = send_payload(g.s(), p.payload_type, std::move(p.payload));
  ASSERT_TRUE(sent) << sent.error().display();
  EXPECT_EQ(event_to_text(*sent), json::dump(step("payload").at("event")));

  ASSERT_TRUE(handle_complete(g.s(), g.event("complete")));
  EXPECT_EQ(g.s().state, PairingState::Completed);
}

TEST(PairingGolden, SessionEndings) {
  {
    // Each block starts its own session, so no ending can affect the next.
    GoldenSession g;
    ASSERT_TRUE(handle_offer(g.s(), g.event("offer")));
    auto reason = handle_abort(g.s(), g.event("abort_from_phone"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(abort_reason_name(*reason), "SasMismatch");
  }
  {
    GoldenSession g;
    ASSERT_TRUE(handle_offer(g.s(), g.event("offer")));
    g.script_seal(step("abort_from_desktop"));
    auto sealed = abort_session(g.s(), AbortReason::UserDenied);
    // The result is an optional inside an expected, so success alone does not mean there is an
    // event to send. Both layers are tested before the double dereference.
    ASSERT_TRUE(sealed && sealed->has_value());
    EXPECT_EQ(event_to_text(**sealed), json::dump(step("abort_from_desktop").at("event")));
  }
  {
    GoldenSession g;
    ASSERT_TRUE(handle_offer(g.s(), g.event("offer")));
    // These two seals are not scripted because their bytes are not compared; they only bring the
    // session to the point where it takes a complete.
    ASSERT_TRUE(confirm_sas(g.s()));
    ASSERT_TRUE(send_payload(g.s(), PayloadType::Custom, tavrin::SecretString("x")));
    auto r = handle_complete(g.s(), g.event("complete_failed"));
    // The phone's message opens correctly but reports failure, and handle_complete turns that into
    // an error. Success therefore means that the phone reported success, not merely that a
    // complete arrived.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("success=false"), std::string::npos);
  }
}

}  // namespace
}  // namespace kavel::pairing
