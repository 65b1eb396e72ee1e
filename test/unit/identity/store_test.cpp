// The identity file: creation, layout, the sealed secret, plain-form files and every load error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "base/crypto/secp256k1.hpp"
#include "base/encoding/hex.hpp"
#include "base/json/json.hpp"
#include "fixture.hpp"
#include "identity/file_io.hpp"
#include "identity/identity.hpp"

namespace identity_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace tavrin;
using identity::load_identity;
using identity::load_or_create_identity;

// The public key of a secret given as hex (the expectation of the plain-form cases).
std::string public_of(const std::string& secret_hex) {
  // Derives the key with the crypto functions directly, so the expectation does not depend on the
  // identity code being tested. The text must be bare hex for 32 bytes, in either case, without
  // the blanks that an identity file may have around it.
  std::array<std::uint8_t, 32> sk{};
  EXPECT_TRUE(encoding::hex_decode_into(secret_hex, sk).ok());
  auto pk = crypto::public_key_from_secret(sk);
  EXPECT_TRUE(pk.ok());
  return encoding::hex_encode(*pk);
}

using IdentityStore = IdentityDirTest;

TEST_F(IdentityStore, FirstCallCreatesSealedFileAndLaterCallsLoadIt) {
  auto first = load_or_create_identity(data_dir_);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->created);
  EXPECT_EQ(first->public_key_hex.size(), 64u);
  EXPECT_EQ(first->public_key_hex, first->key_pair.public_key_hex());
  EXPECT_EQ(mode_of(data_dir_), 0700u);
  // The parent directory did not exist either, and it gets the same private mode as the data
  // directory itself.
  EXPECT_EQ(mode_of(data_dir_.parent_path()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(key_file_), 0600u);

  // Layout: four lines, two members in order, two-space indent, no final line feed.
  const std::string text = read_file(file());
  const auto stored = json::parse(text);
  ASSERT_TRUE(stored.ok());
  const std::string sealed = (*stored)["secret_key_hex"].get<std::string>();
  // Only the sealed text is taken from the file; all the rest is spelled out, so one comparison
  // covers the member order, the spacing and the missing final line feed.
  EXPECT_EQ(text, "{\n  \"secret_key_hex\": \"" + sealed + "\",\n  \"public_key_hex\": \"" + first->public_key_hex + "\"\n}");
  EXPECT_THAT(sealed, StartsWith("sealed:v1:key-file:"));

  // The secret itself is nowhere in the data directory.
  const std::string secret_hex = encoding::hex_encode(first->key_pair.secret_key().span());
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
    if (entry.is_regular_file()) {
      EXPECT_THAT(read_file(entry.path()), ::testing::Not(HasSubstr(secret_hex)));
    }
  }
  auto plain = load_identity(data_dir_);
  ASSERT_TRUE(plain.ok()) << plain.error();
  // Unsealing has to give back exactly the secret of the key pair that the creating call returned.
  EXPECT_EQ(plain->view(), secret_hex);

  // Later calls (with the cached wrapping key, and after it was forgotten) load the same identity.
  for (int round = 0; round < 2; ++round) {
    auto again = load_or_create_identity(data_dir_);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(again->created);
    EXPECT_EQ(again->public_key_hex, first->public_key_hex);
    // Placed at the end of the round, so round 0 runs with the cached wrapping key and round 1 has
    // to read the key file again.
    identity::testing::forget_cached_keys();
  }
  EXPECT_EQ(read_file(file()), text);
}

TEST_F(IdentityStore, LoadIdentityCreatesFirstWhenThereIsNoFile) {
  auto secret = load_identity(data_dir_);
  ASSERT_TRUE(secret.ok()) << secret.error();
  ASSERT_EQ(secret->size(), 64u);
  EXPECT_TRUE(encoding::hex_check(secret->view()).ok());
  EXPECT_EQ(encoding::hex_encode(encoding::hex_decode(secret->view()).value()), secret->view());  // lower case
  auto loaded = load_or_create_identity(data_dir_);
  ASSERT_TRUE(loaded.ok());
  // Not created again: the earlier call had already stored the identity it made.
  EXPECT_FALSE(loaded->created);
  EXPECT_EQ(loaded->public_key_hex, public_of(std::string(secret->view())));
}

// The flag ok decides how expect is read. A loaded key must match it in full, while an error need
// only start with it, because parse errors end in a column number that the cases leave out.
struct PlainCase {
  const char* name;
  std::string text;    // the whole file
  std::string expect;  // the public key, or the start of the error text
  bool ok;
};

TEST_F(IdentityStore, PlainFormFilesLoadOrFailWithTheirTexts) {
  const std::string upper = "0000000000000000000000000000000000000000000000000000000000000003";
  // A well-formed public key that belongs to another secret, used to show that the stored member
  // does not decide the result.
  const std::string other = public_of("0000000000000000000000000000000000000000000000000000000000000007");
  const std::string n = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";
  const std::string mixed = "C90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B14E5C9";
  auto obj = [](const std::string& sk, const std::string& pk = "") {
    return "{\n  \"secret_key_hex\": \"" + sk + "\",\n  \"public_key_hex\": \"" + pk + "\"\n}";
  };
  // The cases follow a load through its stages, and the error prefix names the stage: reading and
  // the UTF-8 check, parsing, decoding the hex, then the key itself. White space around the secret
  // is trimmed before decoding. 63 digits fail as an odd number, while 62 and 66 decode to 31 and
  // 33 bytes and fail on the length.
  const std::vector<PlainCase> cases = {
      {"lower case", obj(kSecret3, kPublic3), kPublic3, true},
      {"upper case with blanks", obj("  " + mixed + "\\t "), public_of(mixed), true},
      {"escaped line feeds", obj("\\n" + upper + "\\n"), kPublic3, true},
      {"unicode white space", obj("\u00a0\u2003" + kSecret3 + "\u3000"), kPublic3, true},
      {"other public key", obj(kSecret3, other), kPublic3, true},
      {"extra member holding an object",
       "{\"comment\": {\"a\": [1, 2]}, \"public_key_hex\": \"x\", \"secret_key_hex\": \"" + kSecret3 + "\"}", kPublic3,
       true},
      {"array form", "[\"" + kSecret3 + "\", \"\"]", kPublic3, true},
      {"blanks after the value", obj(kSecret3) + " \n\r\n\t ", kPublic3, true},
      {"duplicate key",
       "{\"secret_key_hex\": \"" + kSecret3 + "\", \"secret_key_hex\": \"" + kSecret3 + "\", \"public_key_hex\": \"\"}",
       "parse identity: duplicate field `secret_key_hex` at line 1 column ", false},
      {"array of one", "[\"" + kSecret3 + "\"]",
       "parse identity: invalid length 1, expected struct StoredIdentity with 2 elements at line 1 column ", false},
      {"text after the value", obj(kSecret3) + " x", "parse identity: trailing characters at line 4 column ", false},
      {"neither object nor array", "\"" + kSecret3 + "\"",
       "parse identity: invalid type: string \"" + kSecret3 + "\", expected struct StoredIdentity at line 1 column ",
       false},
      {"both members missing", "{}", "parse identity: missing field `secret_key_hex` at line 1 column ", false},
      {"public key missing", "{\"secret_key_hex\": \"" + kSecret3 + "\"}",
       "parse identity: missing field `public_key_hex` at line 1 column ", false},
      {"secret not a string", "{\"secret_key_hex\": 3, \"public_key_hex\": \"\"}",
       "parse identity: invalid type: integer `3`, expected a string at line 1 column ", false},
      {"empty file", "", "parse identity: EOF while parsing a value at line 1 column 0", false},
      {"63 digits", obj(kSecret3.substr(1)), "decode secret: Odd number of digits", false},
      {"62 digits", obj(kSecret3.substr(2)), "secret key must be 32 bytes", false},
      {"66 digits", obj("00" + kSecret3), "secret key must be 32 bytes", false},
      {"two letters z", obj("zz" + kSecret3.substr(2)), "decode secret: Invalid character 'z' at position 0", false},
      {"bad digit later", obj(kSecret3.substr(0, 10) + "g" + kSecret3.substr(11)),
       "decode secret: Invalid character 'g' at position 10", false},
      {"zero", obj(std::string(64, '0')), "invalid secret: crypto error", false},
      {"n", obj(n), "invalid secret: crypto error", false},
      {"damaged sealed form", obj("sealed:v1:key-file:nothing"), "decode secret: the sealed secret is malformed",
       false},
      {"not UTF-8", "{\"secret_key_hex\": \"\xff\", \"public_key_hex\": \"\"}",
       "read identity: stream did not contain valid UTF-8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_identity(c.text);
    for (int round = 0; round < 2; ++round) {  // the same answer each time, the file untouched
      auto r = load_or_create_identity(data_dir_);
      if (c.ok) {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->public_key_hex, c.expect);
        EXPECT_FALSE(r->created);
      } else {
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.error(), StartsWith(c.expect));
      }
      // A successful load does not tidy the file either: blanks, upper case and a wrong public key
      // stay as they were.
      EXPECT_EQ(read_file(file()), c.text);
    }
  }
  // Only identity.json is left after all the cases, so no load added a copy, a temporary or a new
  // file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir_), fs::directory_iterator()), 1);
}

TEST_F(IdentityStore, LoadIdentityReturnsThePlainTextAsStored) {
  // Replaces digits 30 to 35 with capitals and keeps the length: 30 + 6 + 28 = 64. The leading
  // "\\t" is a JSON escape that the parser turns into a tab.
  const std::string stored = " \\t" + kSecret3.substr(0, 30) + "ABCDEF" + kSecret3.substr(36) + " ";
  write_identity("{\"secret_key_hex\": \"" + stored + "\", \"public_key_hex\": \"\"}");
  auto r = load_identity(data_dir_);
  ASSERT_TRUE(r.ok()) << r.error();
  // Blanks and capitals come back as stored, unlike in load_or_create_identity, which trims and
  // decodes the text. A caller that needs the bare key has to do that itself.
  EXPECT_EQ(r->view(), " \t" + kSecret3.substr(0, 30) + "ABCDEF" + kSecret3.substr(36) + " ");
  // Not validated either.
  write_identity("[\"not hex at all\", \"\"]");
  r = load_identity(data_dir_);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->view(), "not hex at all");
  // Its own read and parse errors.
  write_identity("[1]");
  // Parsing still applies, so an element that is not a string is refused even though its content
  // would not have been checked.
  r = load_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), StartsWith("parse identity: invalid type: integer `1`, expected a string"));
}

// Things that are not a small regular file where identity.json or the wrapping key file should
// be. Each fails at once (a FIFO would block an ordinary open for ever, /dev/zero would fill
// memory), with its reason, and nothing is created or replaced.
struct NotAFile {
  const char* name;
  // Takes the path as an argument because the same cases are used for identity.json and for the
  // wrapping key file.
  std::function<void(const fs::path&)> make;
  // The shared end of the message. Each test puts its own beginning in front, depending on which
  // file was being read and for what.
  std::string cause;
};

std::vector<NotAFile> not_a_file_cases() {
  // The large file has 1048576 bytes, 16 times the limit of 65536 named in its message.
  return {
      {"symbolic link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "is a symbolic link (not followed)"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file (a FIFO)"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file (a directory)"},
      {"1 MiB file", [](const fs::path& p) { write_file(p, std::string(1 << 20, ' ')); },
       "file too large (more than 65536 bytes)"},
  };
}

// Sorted, because a directory is listed in no fixed order. Names starting with a dot are included,
// so a forgotten temporary shows up in the comparison.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(IdentityStore, OnlyASmallRegularFileIsReadAsTheIdentity) {
  for (const auto& c : not_a_file_cases()) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case made. For the symbolic link this deletes the link and not its
    // target.
    fs::remove_all(data_dir_);
    fs::create_directories(data_dir_);
    c.make(file());
    const auto before = entries(data_dir_);
    // symlink_status looks at the link itself; status would follow it and report the type of
    // /dev/zero.
    const auto type = fs::symlink_status(file()).type();
    auto r = load_or_create_identity(data_dir_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "read identity: " + c.cause);
    auto s = load_identity(data_dir_);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "read identity: " + c.cause);
    EXPECT_EQ(entries(data_dir_), before);
    // The entry must still be the same kind of thing: a refused link or FIFO has not been replaced
    // by a regular file of the same name.
    EXPECT_EQ(fs::symlink_status(file()).type(), type);
  }
}

TEST_F(IdentityStore, OnlyASmallRegularFileIsReadAsTheWrappingKey) {
  // A proper identity comes first, so that its file depends on the key file that the cases then
  // replace.
  auto made = load_or_create_identity(data_dir_);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string text = read_file(file());
  for (const auto& c : not_a_file_cases()) {
    SCOPED_TRACE(c.name);
    // With the key still cached, the load would not need the key file and the case would prove
    // nothing.
    identity::testing::forget_cached_keys();
    fs::remove_all(key_file_);
    c.make(key_file_);
    auto r = load_or_create_identity(data_dir_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "decode secret: the wrapping key file " + key_file_.string() + " cannot be read: " + c.cause);
    EXPECT_EQ(read_file(file()), text);

    // A new identity is not made with it either, and no key file replaces it.
    const fs::path other = root_ / "other";
    auto fresh = load_or_create_identity(other);
    ASSERT_FALSE(fresh.ok());
    // The cause is the same as for the load above, but the start is "write identity" because the
    // key was wanted for sealing and not for opening.
    EXPECT_EQ(fresh.error(), "write identity: the wrapping key file " + key_file_.string() + " cannot be read: " + c.cause);
    // The new data directory has been made by then, but it stays empty: there is no plain secret
    // and no temporary in it.
    EXPECT_EQ(entries(other), std::vector<std::string>{});
    EXPECT_EQ(entries(key_file_.parent_path()), std::vector<std::string>{"identity-wrapping-key"});
    // Each case has to start without this directory, as for a first start.
    fs::remove_all(other);
  }
}

TEST_F(IdentityStore, ErrorsOfTheFileSystem) {
  // The data directory cannot be made.
  fs::create_directories(root_);
  // A regular file in the middle of the path, so making the directory below it fails with "Not a
  // directory".
  write_file(root_ / "plain-file", "x");
  auto r = load_or_create_identity(root_ / "plain-file" / "app");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "create app data dir: Not a directory (os error 20)");
}

TEST_F(IdentityStore, FailedCreationWritesNothingAndTheNextCallTriesAgain) {
  // The wrapping key file cannot be made: nothing is written, and no plain secret instead.
  fs::create_directories(root_);
  // The key file's path leads through "state", so a regular file of that name blocks both reading
  // and creating the key.
  write_file(root_ / "state", "a file where the key file's directory should be");
  auto r = load_or_create_identity(data_dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), StartsWith("write identity: the wrapping key file " + key_file_.string() + " cannot be read: Not a directory"));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(data_dir_));  // what was done before the failure stays

  // Taking the obstacle away is enough; the failed call left nothing in memory or on disk that
  // keeps the next one from creating the identity.
  fs::remove(root_ / "state");
  r = load_or_create_identity(data_dir_);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->created);
}

TEST_F(IdentityStore, AMissingOrChangedWrappingKeyFailsAndNeverMakesANewIdentity) {
  auto made = load_or_create_identity(data_dir_);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string text = read_file(file());
  // Kept so that the second case can write the right key with a wrong mode, and the end of the
  // test can restore it.
  const std::string key = read_file(key_file_);

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string error;
  };
  // The cases run in this order on the same key file, each starting from what the last one left.
  // The first removes it and the second writes it anew with mode 0644. The third sets the mode
  // back to 0600, so that its wrong key is reported and not the mode again.
  const std::vector<Case> cases = {
      {"key file removed", [&] { fs::remove(key_file_); },
       "decode secret: the wrapping key file " + key_file_.string() + " is missing"},
      {"key file readable by others",
       [&] {
         write_file(key_file_, key);
         ::chmod(key_file_.c_str(), 0644);
       },
       "decode secret: the wrapping key file " + key_file_.string() + " may be read by other users"},
      {"another key",
       [&] {
         // 64 valid digits and a line feed, so the file has the right form and differs only in
         // which key it holds.
         write_file(key_file_, std::string(63, '1') + "2\n");
         ::chmod(key_file_.c_str(), 0600);
       },
       "decode secret: the wrapping key file " + key_file_.string() + " holds another key"},
      {"damaged key file", [&] { write_file(key_file_, "short\n"); },
       "decode secret: the wrapping key file " + key_file_.string() + " is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise a key cached by the creating call would open the file and hide the change.
    identity::testing::forget_cached_keys();
    c.change();
    // Both kinds of load are tried twice, since the first failure must not lead the second to make
    // a new key or a new identity.
    for (int round = 0; round < 2; ++round) {
      auto r = load_or_create_identity(data_dir_);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      auto s = load_identity(data_dir_);
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), c.error);
    }
    // The sealed file is all that is left of the secret while its key is away; overwriting it
    // would lose the identity even if the key came back.
    EXPECT_EQ(read_file(file()), text);
  }

  // The right key back: the identity loads again.
  write_file(key_file_, key);
  identity::testing::forget_cached_keys();
  auto back = load_or_create_identity(data_dir_);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->public_key_hex, made->public_key_hex);
}

TEST_F(IdentityStore, ATamperedSealedSecretFailsAuthentication) {
  auto made = load_or_create_identity(data_dir_);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string text = read_file(file());
  const std::string sealed = (*json::parse(text))["secret_key_hex"].get<std::string>();

  // Wraps a changed sealed text in an otherwise correct file, so that nothing but the sealed text
  // can cause the error.
  auto with = [&](std::string s) { return identity::identity_file_text(s, made->public_key_hex); };
  std::string flipped = sealed;
  // Always gives a different digit that is still valid hex, so the form stays intact and only the
  // authentication can notice.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  std::string other_store = sealed;
  // The new name has the same 8 characters in length, so only the name of the store differs.
  other_store.replace(other_store.find("key-file"), 8, "key-fil3");
  // Cuts off the last two fields, which leaves a text ending in the key id. For
  // "sealed:v1:key-file:0a:11:22" the last colon is at 24 and the one before it at 21, so the
  // result is "sealed:v1:key-file:0a"; its last character, at 20, is the digit changed below.
  const std::string header_end = sealed.substr(0, sealed.rfind(':', sealed.rfind(':') - 1));
  std::string other_id = sealed;
  other_id[header_end.size() - 1] = other_id[header_end.size() - 1] == 'a' ? 'b' : 'a';

  struct Case {
    std::string sealed;
    std::string error;
  };
  // The expected texts also fix the order of the checks. The version is judged before the fields,
  // so the v2 text is refused for its version although its fields are far too short, and a changed
  // key id is reported as another key before any opening is tried. A colon at the end adds an
  // empty field, which makes the form wrong.
  const std::vector<Case> cases = {
      {flipped, "decode secret: the sealed secret does not open with its wrapping key (authentication failed)"},
      {other_store, "decode secret: the sealed secret names an unknown key store `key-fil3`"},
      {other_id, "decode secret: the wrapping key file " + key_file_.string() + " holds another key"},
      {"sealed:v2:key-file:00:00:00", "decode secret: the sealed secret has an unknown version `v2`"},
      {sealed + ":", "decode secret: the sealed secret is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sealed);
    write_file(file(), with(c.sealed));
    auto r = load_or_create_identity(data_dir_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(IdentityStore, ManySimultaneousFirstCallsMakeOneIdentity) {
  constexpr int kThreads = 16;
  std::vector<std::thread> threads;
  std::vector<std::string> keys(kThreads);
  // -1 means that the thread's load failed, 0 that it did not report a creation, 1 that it did.
  // Each thread writes only its own element, so no lock is needed; a vector<bool> would pack
  // several elements into one byte and make the threads collide.
  std::vector<int> created(kThreads, -1);
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      // Threads 3, 7, 11 and 15 use the other entry point, so both ways of creating an identity
      // race against each other.
      if (i % 4 == 3) {  // the pairing start's load
        auto s = load_identity(data_dir_);
        // load_identity does not say whether it made the identity, so 0 is recorded even if it
        // did.
        if (s.ok()) keys[i] = public_of(std::string(s->view())), created[i] = 0;
        return;
      }
      auto r = load_or_create_identity(data_dir_);
      if (r.ok()) keys[i] = r->public_key_hex, created[i] = r->created ? 1 : 0;
    });
  }
  // The results may be read only after all the threads have ended.
  for (auto& t : threads) t.join();
  int made = 0;
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(created[i], -1) << i;
    made += created[i];
    EXPECT_EQ(keys[i], keys[0]);
  }
  // Not exactly 1: if one of the load_identity threads came first, nobody reports the creation and
  // the sum is 0. The equal keys above are what shows that there was a single identity.
  EXPECT_LE(made, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir_), fs::directory_iterator()), 1);  // no stray temp file
}

TEST_F(IdentityStore, PlacingAFileNeverReplacesOneAndLeavesNoTemporary) {
  // The unnamed way, and the named one of file systems without unnamed files.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed file");
    // A switch for the whole process, so it is set back after the loop; otherwise later tests
    // would go on with named temporaries.
    identity::files::testing::use_named_temporaries(named);
    fs::remove_all(data_dir_);
    fs::create_directories(data_dir_);
    auto first = identity::files::place_new_file(data_dir_ / "f", "first", 0600);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, identity::files::Placed::Created);
    auto second = identity::files::place_new_file(data_dir_ / "f", "second", 0600);
    ASSERT_TRUE(second.ok()) << second.error();
    // Finding a file already there is a successful result with its own value, not an error, so the
    // caller can tell a lost race from a failed write.
    EXPECT_EQ(*second, identity::files::Placed::Exists);
    EXPECT_EQ(read_file(data_dir_ / "f"), "first");
    EXPECT_EQ(mode_of(data_dir_ / "f"), 0600u);
    // The named way needs a temporary beside the target; it has to be gone both after a successful
    // placing and after one that found the file there.
    EXPECT_EQ(entries(data_dir_), std::vector<std::string>{"f"});
  }
  identity::files::testing::use_named_temporaries(false);
}

TEST_F(IdentityStore, TemporariesOfACrashedWriterGoAtTheNextCreation) {
  // Unnamed files vanish with their writer, so only the named way can leave something to clean up.
  identity::files::testing::use_named_temporaries(true);
  fs::create_directories(data_dir_);
  // The first two names have 16 hex digits between the file name and ".tmp", as a writer's
  // temporary does. "notours" does not fit that form, so the third file must be left alone.
  const fs::path stale = data_dir_ / ".identity.json.0123456789abcdef.tmp";
  const fs::path busy = data_dir_ / ".identity.json.fedcba9876543210.tmp";
  const fs::path unrelated = data_dir_ / ".identity.json.notours.tmp";
  write_file(stale, "{\"secret_key_hex\": \"left by a writer that was killed\"");
  write_file(busy, "being written");
  write_file(unrelated, "x");
  // A live writer holds the lock of its temporary.
  int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file and not to the process, so it holds against a second
  // open of the same file even from this very process. A POSIX record lock from fcntl would not,
  // and the busy file would look abandoned.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // Runs while the lock is still held; closing the descriptor first would release it and let the
  // busy file be removed too.
  auto made = load_or_create_identity(data_dir_);
  ::close(held);
  // Set back before the first assertion, since a failing ASSERT leaves the test at once and would
  // skip it.
  identity::files::testing::use_named_temporaries(false);
  ASSERT_TRUE(made.ok()) << made.error();
  // Only the unlocked temporary with a matching name is gone; the locked one and the unrelated
  // file remain beside the new identity.
  EXPECT_EQ(entries(data_dir_), (std::vector<std::string>{".identity.json.fedcba9876543210.tmp",
                                                         ".identity.json.notours.tmp", "identity.json"}));
}

}  // namespace
}  // namespace identity_test
