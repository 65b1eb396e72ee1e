// The updater's readers: version precedence, target keys, the forms of minisign keys and
// signature files, the loopback rule of redirects and the clean-up of abandoned downloads.
// Verification itself runs end to end against the minisign program (test/headless/updater.test.mjs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/encoding/base64.hpp"
#include "framework/updater/appimage.hpp"
#include "framework/updater/feed.hpp"
#include "framework/updater/fetch.hpp"
#include "framework/updater/minisign.hpp"
#include "framework/updater/version.hpp"

using namespace tavrin::fw::updater;

namespace {

// A refused text is reported with the parser's own error, but the test goes on with a default
// Version, so one bad text can cause further failures in the comparisons after it.
Version v(const char* text) {
  auto r = parse_version(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r ? "" : r.error());
  return r ? *r : Version{};
}

// A public-key file and a signature file made by `minisign -G` / `minisign -S` (prehashed).
constexpr const char* kPubFile =
    "untrusted comment: minisign public key AEAB00E53C8BEA25\n"
    "RWQl6os85QCrroZjREG+EmldM+/K5tRiRp4BfCbbeGcfpIZGT/ARDV5i\n";
constexpr const char* kSigFile =
    "untrusted comment: signature from minisign secret key\n"
    "RUQl6os85QCrrhqgZkPU4yHiyNZY+d84e1nLH97JfSq+1Lw/ebCNFqu5VMZD6Q2kbNyDt/It+HZ7gsAHvibsc0re1qfQVezM7w8=\n"
    "trusted comment: tc one\n"
    "C7jW+J3lqEwGxVTc6Evpf3XqdqD4P/DFUDGOH9Mgo8COGL3jBa97x2yfYCRL3SHu9w9ESRg2d/pAWuBgqGEhAw==\n";

}  // namespace

TEST(UpdaterVersion, PrecedenceFollowsSemVer) {
  // Each version ranks strictly below the next (the example chain of semver.org, and numbers
  // compared as numbers).
  const char* chain[] = {"0.3.9",       "0.3.12",      "1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta",
                         "1.0.0-beta",  "1.0.0-beta.2", "1.0.0-beta.11",   "1.0.0-rc.1",    "1.0.0",
                         "1.9.9",       "1.10.0",      "18446744073709551615.0.0"};
  // Stops one short of the end because each step also reads the next entry. Both orders are tried,
  // so compare must give the right sign either way round.
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(compare(v(chain[i]), v(chain[i + 1])), 0) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(compare(v(chain[i + 1]), v(chain[i])), 0) << chain[i + 1] << " > " << chain[i];
  }
  // A leading v and the build part after the plus sign carry no weight in the ranking.
  EXPECT_EQ(compare(v("v1.2.3+build.7"), v("1.2.3")), 0);
}

TEST(UpdaterVersion, RefusesWhatIsNotSemVer) {
  // Numbers must fit 64 unsigned bits: 18446744073709551615 ends the chain above, and one more is
  // refused here instead of wrapping to 0. The trailing space is refused too, so trimming is left
  // to the caller.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "x1.2.3",
                          "1.2.3 ", "18446744073709551616.0.0", "latest"}) {
    auto r = parse_version(bad);
    ASSERT_FALSE(r.ok()) << '"' << bad << '"';
    EXPECT_EQ(r.error(), std::string("invalid version \"") + bad + "\"");
  }
}

TEST(UpdaterFetch, LoopbackHostsAreThoseOfThisComputer) {
  for (const char* host : {"localhost", "LocalHost", "localhost.", "127.0.0.1", "127.255.0.9", "[::1]", "[::ffff:127.0.0.2]"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const char* host : {"updates.example", "128.0.0.1", "10.0.0.1", "[::2]", "[::ffff:10.0.0.1]", "localhost.example",
                           "127.0.0.1.example", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

// A redirect is refused only when it crosses from another computer to this one. Loopback may lead
// to another loopback port. A target that is no URL also gives false, so false does not mean that
// the target is usable.
TEST(UpdaterFetch, OnlyAHostElsewhereLeadingHereIsRefused) {
  struct Case {
    const char* from;
    const char* to;
    bool refused;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://updates.example/latest.json", "https://127.0.0.1/x", true},
           {"https://updates.example/latest.json", "https://127.1:8443/x", true},  // as curl reads it
           {"https://updates.example/latest.json", "https://2130706433/x", true},
           {"https://updates.example/latest.json", "https://LOCALHOST./x", true},
           {"https://updates.example/latest.json", "https://[0:0:0:0:0:0:0:1]/x", true},
           {"https://updates.example/latest.json", "https://cdn.example/x", false},
           {"https://localhost:8443/latest.json", "https://127.0.0.1:9443/x", false},
           {"https://updates.example/latest.json", "not a URL", false},
       }) {
    EXPECT_EQ(leads_to_loopback(c.from, c.to), c.refused) << c.from << " -> " << c.to;
  }
}

TEST(UpdaterAppImage, OnlyStagedFilesNobodyHoldsAreRemoved) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tavrin-staged-XXXXXX").string();
  // mkdtemp writes the chosen name over the X letters in tmpl itself, so dir must be made from
  // tmpl after this call.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const fs::path app = dir / "Tavrin.AppImage";
  std::ofstream(app) << "old";
  std::ofstream(dir / ".Tavrin.AppImage.update-abc123") << "left by a killed program";
  std::ofstream(dir / ".Tavrin.AppImage.update-kept") << "not one of ours: the suffix is no mkostemp suffix";
  // The suffix has the same form as that of the abandoned file, so only the program name before it
  // keeps this file from removal.
  std::ofstream(dir / ".Other.AppImage.update-abc123") << "another program's";
  auto target = appimage_target(app.c_str());
  ASSERT_TRUE(target.ok()) << target.error();
  {
    // live must stay in scope across the clean-up: it is what makes its file a held one, while the
    // abc123 file has no holder.
    auto live = StagedFile::create_beside(*target);
    ASSERT_TRUE(live.ok()) << live.error();
    remove_abandoned_staged_files(*target);
    EXPECT_TRUE(fs::exists(live->path()));
    EXPECT_FALSE(fs::exists(dir / ".Tavrin.AppImage.update-abc123"));
    EXPECT_TRUE(fs::exists(dir / ".Tavrin.AppImage.update-kept"));
    EXPECT_TRUE(fs::exists(dir / ".Other.AppImage.update-abc123"));
  }
  fs::remove_all(dir);
}

TEST(UpdaterFeed, TargetKeysNeverOfferAnotherPackageKind) {
  using Keys = std::vector<std::string>;
  // Order matters: the key of the exact package kind comes first, then the general one. An unknown
  // kind yields the general key alone.
  EXPECT_EQ(target_keys("linux", "x86_64", "appimage"), (Keys{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(target_keys("linux", "x86_64", "deb"), (Keys{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(target_keys("linux", "aarch64", "unknown"), (Keys{"linux-aarch64"}));
}

TEST(UpdaterFeed, EntriesWithoutUrlAndSignatureAreLeftOut) {
  // Only a has both texts: b lacks a signature, c has an empty URL and d is not an object. Such
  // entries drop out without failing the whole release.
  auto r = parse_release(R"({"version":" 0.4.0 ","notes":"  ","platforms":{
      "a":{"url":"https://x/a","signature":"s"},"b":{"url":"https://x/b"},"c":{"url":"","signature":"s"},"d":7}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->version_text, "0.4.0");
  EXPECT_FALSE(r->notes.has_value());
  ASSERT_EQ(r->platforms.size(), 1u);
  EXPECT_EQ(r->platforms.begin()->first, "a");
}

TEST(UpdaterMinisign, KeyAndSignatureInEveryForm) {
  std::string key_line = "RWQl6os85QCrroZjREG+EmldM+/K5tRiRp4BfCbbeGcfpIZGT/ARDV5i";
  // The bare key line has no comment beside it, so the ID must come from the key bytes and not
  // from the text of the untrusted comment.
  for (const std::string& form : {tavrin::encoding::base64_encode(std::string_view(kPubFile)), std::string(kPubFile), key_line}) {
    auto k = parse_public_key(form);
    ASSERT_TRUE(k.ok()) << form << ": " << k.error();
    EXPECT_EQ(key_id_text(k->key_id), "AEAB00E53C8BEA25");
  }
  std::string crlf;
  for (const char* p = kSigFile; *p; ++p) {
    // Turns each line end into a carriage return and a line feed. If the reader kept the carriage
    // return, the trusted comment would not equal "tc one" below.
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  for (const std::string& form : {tavrin::encoding::base64_encode(std::string_view(kSigFile)), std::string(kSigFile), crlf}) {
    auto s = parse_signature(form);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_TRUE(s->prehashed);
    EXPECT_EQ(s->trusted_comment, "tc one");
    EXPECT_EQ(key_id_text(s->key_id), "AEAB00E53C8BEA25");
  }
}

TEST(UpdaterMinisign, UnreadableKeysAndSignaturesSayWhy) {
  struct Case {
    std::string text;
    const char* error;
  };
  // A key is 42 bytes (2 algorithm, 8 key ID, 32 key), or 56 base64 characters; one character less
  // gives the 55 in the message. The Xd text is 2 + 40 bytes, so it passes the length test and
  // fails on the algorithm.
  for (const auto& c : std::vector<Case>{
           {"", "the public key has 0 bytes, expected 42"},
           {"untrusted comment: x\n", "the public key file has no key line"},
           {"RWQl6os85QCrroZjREG+EmldM+/K5tRiRp4BfCbbeGcfpIZGT/ARDV5", "the public key is not valid base64 (invalid length 55: not a multiple of 4)"},
           {tavrin::encoding::base64_encode(std::string_view("Xd" + std::string(40, 'k'))), "the public key is not an Ed25519 minisign key"},
       }) {
    auto k = parse_public_key(c.text);
    ASSERT_FALSE(k.ok()) << c.text;
    EXPECT_EQ(k.error(), c.error);
  }
  std::string sig(kSigFile);
  auto edit = [&](const char* from, const char* to) {
    std::string s = sig;
    // Changes the first match in a fresh copy, so edits do not add up, and replace throws if the
    // piece is not found. The search for the trusted comment includes "tc one" because "trusted
    // comment:" alone would first match inside the untrusted line.
    s.replace(s.find(from), std::string_view(from).size(), to);
    return s;
  };
  for (const auto& c : std::vector<Case>{
           {"untrusted comment: x\nAAAA\n", "the signature file is incomplete"},
           {edit("RUQl", "RXQl"), "unsupported signature algorithm \"Et\""},
           {edit("trusted comment: tc one", "comment: tc one"), "the signature file has no trusted comment"},
           {edit("C7jW+", "C7jW"), "the global signature is not valid base64 (invalid length 87: not a multiple of 4)"},
       }) {
    auto s = parse_signature(c.text);
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error(), c.error);
  }
}
