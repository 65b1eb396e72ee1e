// The published NIP-44 v2 and BIP-340 test vectors, run in full.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/crypto/nip44.hpp"
#include "base/crypto/primitives.hpp"
#include "base/crypto/secp256k1.hpp"
#include "base/common/text.hpp"
#include "base/encoding/hex.hpp"

namespace {

using namespace tavrin::crypto;
using tavrin::encoding::hex_encode;
using Json = nlohmann::json;

// Opens in binary mode so that no line ending is translated; the digests checked below cover the
// exact bytes of the files. A file that cannot be opened fails the test with its path.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The vectors are read from the source tree at run time, so that directory must still exist where
// the tests run.
std::string vector_path(const char* name) { return std::string(TAVRIN_SOURCE_DIR) + "/test/vectors/" + name; }

// Bad hex marks the test failed and yields an empty vector, since reading the value of a failed
// result is not an option.
std::vector<std::uint8_t> unhex(std::string_view hex) {
  auto d = tavrin::encoding::hex_decode(hex);
  EXPECT_TRUE(d.ok()) << hex;
  return d.ok() ? *d : std::vector<std::uint8_t>{};
}

Bytes32 unhex32(std::string_view hex) {
  Bytes32 out{};
  EXPECT_TRUE(tavrin::encoding::hex_decode_into(hex, out).ok()) << hex;
  return out;
}

// Parses the vector file once and shares it between the tests of this suite, which only read it.
// The lookups return references into that one document, so they are valid only until the suite is
// torn down.
class Nip44Vectors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps the raw text beside the parsed tree because the digest test needs the original bytes,
    // which the tree cannot give back.
    text_ = new std::string(read_file(vector_path("nip44.vectors.json")));
    v2_ = new Json(Json::parse(*text_).at("v2"));
  }
  static void TearDownTestSuite() {
    delete v2_;
    delete text_;
  }
  // at() throws on an unknown name, so a misspelt section fails the test instead of producing an
  // empty list.
  static const Json& valid(const char* name) { return v2_->at("valid").at(name); }
  static const Json& invalid(const char* name) { return v2_->at("invalid").at(name); }
  static std::string* text_;
  static Json* v2_;
};
std::string* Nip44Vectors::text_ = nullptr;
Json* Nip44Vectors::v2_ = nullptr;

TEST_F(Nip44Vectors, FileIsThePublishedOne) {
  // Ties the suite to one exact file: any edit, even to whitespace, changes the digest.
  EXPECT_EQ(hex_encode(sha256(*text_)), "269ed0f69e4c192512cc779e78c555090cebc7c785b609e338a62afc3ce25040");
}

TEST_F(Nip44Vectors, ConversationKeys) {
  const Json& cases = valid("get_conversation_key");
  // Fixing the count keeps the loop from passing on a list that is empty or cut short. The other
  // tests in this suite that loop over cases do the same.
  ASSERT_EQ(cases.size(), 35u);
  for (const Json& c : cases) {
    auto key = nip44::conversation_key(unhex32(c.at("sec1").get<std::string>()), unhex32(c.at("pub2").get<std::string>()));
    ASSERT_TRUE(key.ok()) << c.dump() << ": " << key.error();
    EXPECT_EQ(hex_encode(key->span()), c.at("conversation_key").get<std::string>()) << c.dump();
  }
}

TEST_F(Nip44Vectors, MessageKeys) {
  const Json& mk = valid("get_message_keys");
  // One conversation key serves all 32 cases; only the nonce varies, and each nonce must produce
  // its own cipher key, cipher nonce and MAC key.
  const Bytes32 conv = unhex32(mk.at("conversation_key").get<std::string>());
  ASSERT_EQ(mk.at("keys").size(), 32u);
  for (const Json& c : mk.at("keys")) {
    const auto keys = nip44::message_keys(conv, unhex32(c.at("nonce").get<std::string>()));
    EXPECT_EQ(hex_encode(keys.chacha_key.span()), c.at("chacha_key").get<std::string>());
    EXPECT_EQ(hex_encode(keys.chacha_nonce.span()), c.at("chacha_nonce").get<std::string>());
    EXPECT_EQ(hex_encode(keys.hmac_key.span()), c.at("hmac_key").get<std::string>());
  }
}

TEST_F(Nip44Vectors, PaddedLengths) {
  const Json& cases = valid("calc_padded_len");
  ASSERT_EQ(cases.size(), 24u);
  for (const Json& c : cases) {
    // Each case is a pair of plaintext length and padded length, read by position.
    EXPECT_EQ(nip44::calc_padded_len(c.at(0).get<std::size_t>()), c.at(1).get<std::size_t>()) << c.dump();
  }
}

TEST_F(Nip44Vectors, EncryptDecrypt) {
  const Json& cases = valid("encrypt_decrypt");
  ASSERT_EQ(cases.size(), 10u);
  for (const Json& c : cases) {
    const Bytes32 sec1 = unhex32(c.at("sec1").get<std::string>());
    const Bytes32 sec2 = unhex32(c.at("sec2").get<std::string>());
    const auto pub1 = public_key_from_secret(sec1);
    const auto pub2 = public_key_from_secret(sec2);
    ASSERT_TRUE(pub1.ok() && pub2.ok());
    auto key = nip44::conversation_key(sec1, *pub2);
    // Derives the key a second time from the other side's secret. Both must equal the published
    // key, which shows that it doesn't matter who sends.
    auto key_back = nip44::conversation_key(sec2, *pub1);
    ASSERT_TRUE(key.ok() && key_back.ok());
    EXPECT_EQ(hex_encode(key->span()), c.at("conversation_key").get<std::string>());
    EXPECT_EQ(hex_encode(key_back->span()), c.at("conversation_key").get<std::string>());

    const std::string plaintext = c.at("plaintext").get<std::string>();
    const std::string payload = c.at("payload").get<std::string>();
    // Supplying the published nonce replaces the random one, making the payload reproducible so
    // that it can be compared character for character.
    auto enc = nip44::encrypt(plaintext, *key, unhex32(c.at("nonce").get<std::string>()));
    ASSERT_TRUE(enc.ok()) << enc.error();
    EXPECT_EQ(*enc, payload);
    // Decrypts the published payload, not the one just made, and uses the receiver's key, so this
    // half stands apart from the encryption above.
    auto dec = nip44::decrypt_text(payload, *key_back);
    ASSERT_TRUE(dec.ok()) << dec.error();
    EXPECT_EQ(dec->view(), plaintext);
  }
}

TEST_F(Nip44Vectors, LongMessages) {
  const Json& cases = valid("encrypt_decrypt_long_msg");
  ASSERT_EQ(cases.size(), 3u);
  for (const Json& c : cases) {
    const Bytes32 key = unhex32(c.at("conversation_key").get<std::string>());
    std::string plaintext;
    const std::string pattern = c.at("pattern").get<std::string>();
    for (int i = 0; i < c.at("repeat").get<int>(); ++i) plaintext += pattern;
    // Checks the plaintext built here first, so a mistake in repeating the pattern is not mistaken
    // for an encryption failure.
    EXPECT_EQ(hex_encode(sha256(plaintext)), c.at("plaintext_sha256").get<std::string>());
    auto enc = nip44::encrypt(plaintext, key, unhex32(c.at("nonce").get<std::string>()));
    ASSERT_TRUE(enc.ok()) << enc.error();
    // The file stores only digests for the long cases, so the payload is hashed before comparing.
    EXPECT_EQ(hex_encode(sha256(*enc)), c.at("payload_sha256").get<std::string>());
    auto dec = nip44::decrypt(*enc, key);
    ASSERT_TRUE(dec.ok()) << dec.error();
    EXPECT_TRUE(dec->view() == plaintext);
  }
}

TEST_F(Nip44Vectors, RefusedPlaintextLengths) {
  const Json& cases = invalid("encrypt_msg_lengths");
  ASSERT_EQ(cases.size(), 4u);
  const Bytes32 key{};
  for (const Json& c : cases) {
    // Cases here are bare numbers. The plaintext is built to that length, and the refusal must
    // name the same number.
    const auto len = c.get<std::size_t>();
    auto enc = nip44::encrypt(std::string(len, 'a'), key);
    ASSERT_FALSE(enc.ok()) << len;
    EXPECT_EQ(enc.error(), "invalid plaintext length: " + std::to_string(len));
  }
}

TEST_F(Nip44Vectors, RefusedConversationKeys) {
  const Json& cases = invalid("get_conversation_key");
  ASSERT_EQ(cases.size(), 8u);
  for (const Json& c : cases) {
    auto key = nip44::conversation_key(unhex32(c.at("sec1").get<std::string>()), unhex32(c.at("pub2").get<std::string>()));
    // Stops before error() is read, because a key that was wrongly accepted has no error to
    // compare.
    ASSERT_FALSE(key.ok()) << c.at("note");
    const std::string note = c.at("note").get<std::string>();
    // The note decides which message is due: one that starts with "sec1" calls for "invalid secret
    // key", any other for "invalid public key".
    EXPECT_EQ(key.error(), note.rfind("sec1", 0) == 0 ? "invalid secret key" : "invalid public key") << note;
  }
}

TEST_F(Nip44Vectors, RefusedPayloads) {
  const Json& cases = invalid("decrypt");
  ASSERT_EQ(cases.size(), 12u);
  for (const Json& c : cases) {
    const std::string note = c.at("note").get<std::string>();
    // Malformed payloads must come back as an error result, and the reason has to match too, so a
    // payload refused by the wrong check still fails.
    auto dec = nip44::decrypt(c.at("payload").get<std::string>(), unhex32(c.at("conversation_key").get<std::string>()));
    ASSERT_FALSE(dec.ok()) << note;
    // The published notes are the texts (the base64 one is followed by the decoder's reason).
    if (note == "invalid base64") {
      EXPECT_EQ(dec.error().rfind("invalid base64: ", 0), 0u) << dec.error();
    } else {
      EXPECT_EQ(dec.error(), note);
    }
  }
}

// Runs verification on every row and signing only on rows that carry a secret. Rows whose expected
// result is false matter as much as the others, since they show that bad signatures are turned
// down.
TEST(Bip340Vectors, AllRows) {
  const std::string text = read_file(vector_path("bip340-test-vectors.json"));
  EXPECT_EQ(hex_encode(sha256(text)), "d7c117b89ebc43ae3118c30efc3a50dbafb1da1613fb48c1b68c8c11f256ee4d");
  const Json rows = Json::parse(text);
  ASSERT_EQ(rows.size(), 15u);
  int index = 0;
  for (const Json& r : rows) {
    // Adds the row number and its comment, if there is one, to any failure below. The counter
    // advances here, once per row.
    SCOPED_TRACE("row " + std::to_string(index++) + " " + r.value("comment", ""));
    const auto msg = unhex(r.at("m").get<std::string>());
    const auto sig_bytes = unhex(r.at("sig").get<std::string>());
    // Must hold before the copy below, which writes into an array of exactly 64 bytes.
    ASSERT_EQ(sig_bytes.size(), 64u);
    std::array<std::uint8_t, 64> sig;
    std::copy(sig_bytes.begin(), sig_bytes.end(), sig.begin());
    const Bytes32 pub = unhex32(r.at("pk").get<std::string>());
    // Keys that are not on the curve cannot be read, so they verify nothing.
    EXPECT_EQ(schnorr_verify(pub, msg, sig), r.at("result").get<bool>());

    // Rows without "d" give an empty string and end after verification.
    const std::string d = r.value("d", "");
    if (!d.empty()) {
      auto kp = KeyPair::from_secret(unhex32(d));
      ASSERT_TRUE(kp.ok());
      // hex_encode writes lower case, so the published text is lowered before the comparison.
      EXPECT_EQ(hex_encode(kp->public_key()), tavrin::text::ascii_lower(r.at("pk").get<std::string>()));
      // Signing takes exactly 32 bytes, and the fixed-size span below does not check the vector
      // itself. Verification above accepts the message at its own length.
      ASSERT_EQ(msg.size(), 32u);
      // The row's auxiliary bytes feed the signature, so using the default here would give a
      // different, though valid, one.
      auto made = schnorr_sign(*kp, std::span<const std::uint8_t, 32>(msg.data(), 32), unhex32(r.at("aux").get<std::string>()));
      ASSERT_TRUE(made.ok()) << made.error();
      EXPECT_EQ(hex_encode(*made), tavrin::text::ascii_lower(r.at("sig").get<std::string>()));
    }
  }
}

}  // namespace
