/*
 * Compares the asset record built into the program with the page build on disk, then tries the
 * lookup rules on small tables made in the test. The first half reads web-dist at run time, so
 * that directory has to be the very build the program was made from. A request path goes to
 * AssetServer, which makes a key of it, tries a few candidate keys in the record and falls back to
 * the page document; the record finds the stream by its hash slot and decodes it. The second half
 * compresses its own texts, or spoils them on purpose, and lays them out with find_layout as a
 * Fixture, which has to outlive the records taken from it.
 */
#include "config/assets/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/assets/page_assets.hpp"
#include "config/assets/window_icon.hpp"
#include "deployment.hpp"

namespace tavrin::page_assets {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened reads as an empty
// text, so it shows up as a failed comparison and not as an exception.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Goes by the length, so NUL bytes inside fonts and images survive.
std::string text_of(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

const fs::path kDist = fs::path(TAVRIN_BINARY_DIR) / "web-dist";
// The page's policy, which the page build writes beside the page; not one of its files.
const fs::path kPolicyFile = kDist / "content-security-policy.txt";

// The files of the page build that the record holds.
std::vector<fs::path> page_files() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    // The iterator builds its paths from kDist, as kPolicyFile is built, so comparing the whole
    // paths is enough to leave the policy out.
    if (e.is_regular_file() && e.path() != kPolicyFile) out.push_back(e.path());
  }
  return out;
}

// ---- The record built into the program, against the page build it was made from. ----

TEST(PageRecord, EveryBuiltFileComesBackWithItsPlainBytes) {
  EmbeddedAssets record = page_record();
  const auto files = page_files();
  for (const auto& file : files) {
    // A key is the path below kDist with "/" in front and between the parts:
    // web-dist/fonts/OFL.txt becomes /fonts/OFL.txt.
    std::string key = "/" + fs::relative(file, kDist).generic_string();
    auto bytes = record.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(text_of(*bytes), read_file(file)) << key;
  }
  // The loop finds files missing from the record; the equal count also rules out entries for which
  // there is no file.
  EXPECT_EQ(record.files().entries.size(), files.size());
  EXPECT_FALSE(record.get("/content-security-policy.txt").has_value());
  EXPECT_FALSE(record.get("/no-such-file").has_value());
  EXPECT_FALSE(record.get("index.html").has_value());  // keys are absolute
}

TEST(PageRecord, FontIsTheInterSubsetInWoff2) {
  auto font = page_record().get("/fonts/inter-latin-wght-normal.woff2");
  ASSERT_TRUE(font.has_value());
  // The exact size pins this one subset of the font: another font file needs a new number here.
  EXPECT_EQ(font->size(), 48256u);
  EXPECT_EQ(text_of(*font).substr(0, 4), "wOF2");
  auto licence = page_record().get("/fonts/OFL.txt");
  ASSERT_TRUE(licence.has_value());
  EXPECT_NE(text_of(*licence).find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
}

// Gives a hash as a policy source, with its single quotes. The 32 digest bytes become 44 base64
// characters; EVP_EncodeBlock also writes a NUL, which the buffer has room for and the returned
// length leaves out.
std::string sha256_csp(const std::string& plain) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(plain.data(), plain.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

TEST(PageRecord, ScriptHashesAreTheSha256OfEachScriptsPlainBytes) {
  EmbeddedAssets record = page_record();
  std::vector<std::string> expected_keys;
  std::vector<std::string> expected;
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    if (e.is_regular_file() && e.path().extension() == ".js") {
      expected_keys.push_back("/" + fs::relative(e.path(), kDist).generic_string());
    }
  }
  ASSERT_FALSE(expected_keys.empty());
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 may have.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Directories are walked in no fixed order, while the hashes are compared by position below, so
  // the keys are sorted as the record has them: ignoring case.
  std::sort(expected_keys.begin(), expected_keys.end(),
            [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  // The hash is taken over the decoded bytes, since a browser hashes the script's text and not its
  // compressed form.
  for (const auto& key : expected_keys) expected.push_back(sha256_csp(text_of(*record.get(key))));

  // The list is the same whichever key is asked for, even one that names no file or is empty.
  for (const char* key : {"/index.html", "/assets/anything.js", ""}) {
    auto hashes = record.script_hashes(key);
    // Stops here when the counts differ, as the loop reads `expected` at the same positions.
    ASSERT_EQ(hashes.size(), expected.size()) << key;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      EXPECT_EQ(hashes[i].kind, CspKind::Script);
      EXPECT_EQ(hashes[i].value, expected[i]) << expected_keys[i];
    }
  }
}

// The inline scripts of an HTML text, as the policy hashes them (their text between the tags).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  // Finds each opening tag from the one before. In "<script>x</script>" the tag starts at 0 and
  // ends at 7, the closing tag starts at 9, and the one character between them is the script. The
  // text must close each of its script tags.
  for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    std::size_t open_end = html.find('>', at);
    std::size_t close = html.find("</script>", open_end);
    // A tag with a src attribute loads a file and has no text to hash. Blanks and line breaks
    // around an inline script belong to it and count in the hash.
    if (html.substr(at, open_end - at).find(" src=") == std::string::npos) out.push_back(html.substr(open_end + 1, close - open_end - 1));
  }
  return out;
}

TEST(PageRecord, TheDocumentsPolicyRunsOnlyThePagesOwnScripts) {
  const std::string html = read_file(kDist / "index.html");
  auto doc = AssetServer(page_record()).resolve("/");
  ASSERT_TRUE(doc.ok());
  const std::string& policy = doc->csp;
  std::map<std::string, std::string> directives;
  // Cuts the policy at each "; " and files each directive under its first word. "a b; c d" gives
  // "a b" from 0 to 3, then "c d" from 5 to 8. With no separator left, the end is the size of the
  // policy, and the step of two past it ends the loop.
  for (std::size_t at = 0; at < policy.size();) {
    std::size_t end = std::min(policy.find("; ", at), policy.size());
    std::string directive = policy.substr(at, end - at);
    directives[directive.substr(0, directive.find(' '))] = directive;
    at = end + 2;
  }
  EXPECT_EQ(directives["object-src"], "object-src 'none'");
  EXPECT_EQ(directives["base-uri"], "base-uri 'none'");
  EXPECT_EQ(directives["frame-ancestors"], "frame-ancestors 'none'");
  EXPECT_EQ(directives["worker-src"], "worker-src 'self' blob:");
  EXPECT_EQ(directives["style-src"], "style-src 'self' 'unsafe-inline'");
  // Scripts: the app's own origin, WebAssembly, every script file and the inline boot script by
  // their hashes, and nothing else (no inline script that is not the document's own, no eval).
  std::vector<std::string> expected = {"script-src", "'self'", "'wasm-unsafe-eval'"};
  // The directive is compared as one string, so the order counts too: the fixed sources, then the
  // script files as the record lists them, then the inline script.
  for (const auto& h : page_record().script_hashes("/index.html")) expected.push_back(std::string(h.value));
  auto boot = inline_scripts(html);
  // The document may hold exactly one inline script; a second one would need its own hash in the
  // policy.
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_NE(boot[0].find("platform-settings"), std::string::npos);
  expected.push_back(sha256_csp(boot[0]));
  std::string joined;
  for (const auto& t : expected) joined += (joined.empty() ? "" : " ") + t;
  EXPECT_EQ(directives["script-src"], joined);
  // Frames: the tenant domain's communities, the isolated-computer pool and this computer.
  const std::string tenant(deployment::kTenantHost), pool(deployment::kIsolatedComputerHost);
  EXPECT_EQ(directives["frame-src"], "frame-src https://" + tenant + " https://*." + tenant + " https://" + pool +
                                         " http://127.0.0.1:* http://localhost:*");
  // Seven directives are checked by name above. Any further one makes the count wrong, so nothing
  // can be added to the policy without a change here.
  EXPECT_EQ(directives.size(), 7u) << policy;
}

TEST(PageRecord, ServerAnswersRequestPaths) {
  AssetServer server(page_record());
  // Dots are kept as plain parts of the key and are not resolved: /fonts/../fonts/OFL.txt stays as
  // it is, matches no entry and ends at the page document. In the same way %00 becomes a real NUL
  // at the end, which makes another key.
  const struct {
    std::string request;
    std::string key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},                     // the path + ".html"
      {"/settings", "/index.html"},                  // names no file: the page document
      {"/settings/", "/index.html"},
      {"/fonts/OFL.txt", "/fonts/OFL.txt"},
      {"/fonts/OFL.txt/", "/fonts/OFL.txt"},         // one trailing "/" is dropped
      {"/fonts/%4FFL.txt", "/fonts/OFL.txt"},        // percent-decoded
      {"//fonts//OFL.txt", "/fonts/OFL.txt"},        // empty components vanish
      {"/fonts\\OFL.txt", "/fonts/OFL.txt"},         // "\" separates too
      {"fonts/OFL.txt", "/fonts/OFL.txt"},
      {"/..", "/index.html"},                        // "." and ".." never match
      {"/../index.html", "/index.html"},
      {"/fonts/../fonts/OFL.txt", "/index.html"},
      {"/fonts/./OFL.txt", "/index.html"},
      {"/%2e%2e/fonts/OFL.txt", "/index.html"},
      {"/fonts/OFL.txt%00", "/index.html"},
  };
  // The comparison is exact, so the policy file of the page build has to end without a line break.
  const std::string policy = read_file(kPolicyFile);
  for (const auto& c : cases) {
    auto asset = server.resolve(c.request);
    ASSERT_TRUE(asset.ok()) << c.request << ": " << asset.error();
    EXPECT_EQ(asset->path, c.key) << c.request;
    // The page's policy goes with the document and with nothing else.
    EXPECT_EQ(asset->csp, c.key == "/index.html" ? policy : "") << c.request;
  }
  // The policy file is not in the record, so asking for it gives the page document like any other
  // unknown path.
  EXPECT_EQ(server.resolve("/content-security-policy.txt")->path, "/index.html");
  auto doc = server.resolve("/settings");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(text_of(doc->bytes), read_file(kDist / "index.html"));
}

TEST(PageRecord, ContentTypesOfTheServedFiles) {
  AssetServer server(page_record());
  // Each file type in the page build needs an entry here; a file with another extension stops the
  // test at the lookup below.
  std::map<std::string, std::string> by_extension = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},  {".woff2", "font/woff2"},    {".txt", "text/plain"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},  // the whiteboard kit's translations and icons
      {".wasm", "application/wasm"},                                // the event checks' module
  };
  std::size_t checked = 0;
  for (const auto& file : page_files()) {
    auto it = by_extension.find(file.extension().string());
    ASSERT_NE(it, by_extension.end()) << file;
    auto asset = server.resolve("/" + fs::relative(file, kDist).generic_string());
    ASSERT_TRUE(asset.ok());
    EXPECT_EQ(asset->mime_type, it->second) << asset->path;
    ++checked;
  }
  // Keeps the test from passing on an empty or nearly empty page build, where the loop would have
  // had little to check.
  EXPECT_GE(checked, 5u);
}

TEST(PageRecord, ContentTypeFromContentWhenTheNameSaysNothing) {
  auto bytes = [](std::string_view s) {
    return std::vector<unsigned char>(s.begin(), s.end());
  };
  // Without an extension the first bytes decide; blank space before the doctype is skipped, and
  // empty content gives the general binary type. The last case shows that an extension is matched
  // ignoring case and needs no content.
  EXPECT_EQ(content_type("/logo", bytes("\x89PNG\r\n\x1a\nrest")), "image/png");
  EXPECT_EQ(content_type("/font", bytes("wOF2....")), "font/woff2");
  EXPECT_EQ(content_type("/page", bytes("\n  <!DOCTYPE html><html>")), "text/html");
  EXPECT_EQ(content_type("/pic", bytes("<?xml version=\"1.0\"?><svg xmlns=\"\">")), "image/svg+xml");
  // The length is given because the text starts with a NUL: made from the bare literal, the view
  // would be empty.
  EXPECT_EQ(content_type("/mod", bytes(std::string_view("\0asm\1\0\0\0", 8))), "application/wasm");
  EXPECT_EQ(content_type("/blob", bytes("")), "application/octet-stream");
  EXPECT_EQ(content_type("/APP.JS", bytes("")), "text/javascript");
}

TEST(PageRecord, DefaultWindowIconIsThe32PixelRgbaImage) {
  fw::Icon icon = config::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels with four bytes each; the size is checked first because single bytes are read
  // below.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  std::string raw = read_file(fs::path(TAVRIN_SOURCE_DIR) / "config/icons/32x32.rgba");
  EXPECT_EQ(std::string(icon.rgba.begin(), icon.rgba.end()), raw);
  // The corners of the rounded tile are transparent, its middle is opaque.
  EXPECT_EQ(icon.rgba[3], 0);
  // Four bytes a pixel with alpha last: row 16, column 8 is pixel 520, and its alpha is byte 2083.
  EXPECT_EQ(icon.rgba[(16 * 32 + 8) * 4 + 3], 255);

  // The context has to carry the same icon and a working asset source.
  fw::AppContext ctx = config::build_app_context(embedded_assets());
  EXPECT_EQ(ctx.default_window_icon.rgba, icon.rgba);
  ASSERT_NE(ctx.assets, nullptr);
  EXPECT_TRUE(ctx.assets->resolve("/").ok());
}

// ---- A small table of our own, for the cases the real page cannot show. ----

std::string brotli(std::string_view plain) {
  // `size` goes in as the room in the buffer and comes back as the length written, to which the
  // buffer is then cut. The check is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Owns the bytes and the table of a fixture.
struct Fixture {
  // The entries hold bare pointers into these keys and streams. Neither vector may change once the
  // entries are made, and a copied Fixture would still point into the first one.
  std::vector<std::string> keys;
  std::vector<std::string> streams;
  std::vector<FileEntry> entries;
  std::vector<Displacement> displacements;
  std::vector<CspHash> hashes;
  uint64_t hash_key = 0;

  // The second text of each pair is the stream as stored, not the plain file: callers compress it
  // themselves, or pass broken bytes on purpose.
  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    // All strings are in place before the first pointer is taken. A vector that grows moves its
    // strings, and a short string keeps its characters inside itself, so earlier pointers would be
    // left dangling.
    for (auto& [k, v] : files) {
      keys.push_back(k);
      streams.push_back(v);
    }
    auto layout = find_layout(keys, 99);
    EXPECT_TRUE(layout.ok());
    hash_key = layout->hash_key;
    displacements = layout->displacements;
    // `order` gives for each slot the index of the key that lands there. With order {2, 0, 1},
    // entry 0 is the third key. The lookup goes straight to the slot, so entries in the order of
    // the keys would not be found.
    for (std::size_t slot = 0; slot < layout->order.size(); ++slot) {
      const std::string& k = keys[layout->order[slot]];
      const std::string& s = streams[layout->order[slot]];
      entries.push_back({k.data(), k.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size()});
    }
  }
  EmbeddedAssets record() const {
    // The script hashes and the document table are empty; the tests with a Fixture look at paths,
    // bytes and errors only.
    return EmbeddedAssets(FileTable{hash_key, displacements, entries}, hashes, DocumentTable{hash_key, {}, {}});
  }
};

TEST(AssetServerRules, CandidatesInOrderAndCorruptStreamsCountAsMissing) {
  std::string good = brotli("<p>page</p>");
  Fixture f({
      {"/x", brotli("x")},
      {"/x.html", brotli("x.html")},
      {"/y.html", brotli("y.html")},
      {"/y/index.html", brotli("y/index.html")},
      {"/z/index.html", brotli("z/index.html")},
      {"/broken", "\x1b\xff\xff\xff not brotli"},
      {"/broken.html", brotli("broken.html")},
      {"/cut", good.substr(0, good.size() - 3)},
      {"/tail", good + "extra"},
      {"/empty", ""},
      {"/\xEF\xBF\xBD", brotli("replacement")},
      {"/index.html", brotli("index")},
  });
  AssetServer server(f.record());
  // A request for /y finds no /y, then takes /y.html although /y/index.html exists too. For /cut
  // the stream is there but lacks its last three bytes, /cut.html and /cut/index.html do not
  // exist, and so the page document answers.
  const struct {
    std::string request, key, body;
  } cases[] = {
      {"/x", "/x", "x"},                        // the path itself first
      {"/y", "/y.html", "y.html"},              // then + ".html", before + "/index.html"
      {"/z", "/z/index.html", "z/index.html"},  // then + "/index.html"
      {"/z/", "/z/index.html", "z/index.html"},
      {"/broken", "/broken.html", "broken.html"},  // a stream that does not decode is skipped
      {"/cut", "/index.html", "index"},            // a cut stream
      {"/tail", "/index.html", "index"},           // bytes after the end of the stream
      {"/empty", "/index.html", "index"},
      {"/%FF", "/\xEF\xBF\xBD", "replacement"},    // invalid UTF-8 becomes U+FFFD
      {"/nothing", "/index.html", "index"},
  };
  for (const auto& c : cases) {
    auto asset = server.resolve(c.request);
    ASSERT_TRUE(asset.ok()) << c.request << ": " << asset.error();
    EXPECT_EQ(asset->path, c.key) << c.request;
    EXPECT_EQ(text_of(asset->bytes), c.body) << c.request;
  }
  // The record itself reports a broken stream as missing; that is what lets the server go on to
  // the next candidate.
  EXPECT_FALSE(f.record().get("/broken").has_value());
  // Each call hands out a new buffer.
  auto a = f.record().get("/x"), b = f.record().get("/x");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->data(), b->data());
}

TEST(AssetServerRules, WithoutAPageDocumentTheRequestFails) {
  // The page document is there but does not decode, so the last candidate fails as well.
  Fixture f({{"/a", brotli("a")}, {"/index.html", "corrupt"}});
  AssetServer server(f.record());
  // The error names the decoded key without its first "/": /b%20c/ becomes "b c", and "/" becomes
  // index.html.
  const struct {
    std::string request, error;
  } cases[] = {
      {"/nothing", "asset not found: nothing"},
      {"/", "asset not found: index.html"},
      {"/b%20c/", "asset not found: b c"},
  };
  for (const auto& c : cases) {
    auto asset = server.resolve(c.request);
    ASSERT_FALSE(asset.ok()) << c.request;
    EXPECT_EQ(asset.error(), c.error);
  }
  // A missing page document harms only the requests that need it; a file that decodes is still
  // served.
  EXPECT_TRUE(server.resolve("/a").ok());
}

TEST(AssetServerRules, LargeFilesDecodeAcrossWorkingBuffers) {
  std::string big;
  // The product is unsigned and wraps at 2^32, so i = 2 gives 1013904226. Such scattered numbers
  // compress badly, which keeps the stream large as well as the text of about half a million
  // bytes.
  for (int i = 0; i < 50000; ++i) big += std::to_string(i * 2654435761u) + ",";
  Fixture f({{"/big.js", brotli(big)}, {"/index.html", brotli("i")}});
  auto bytes = f.record().get("/big.js");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(text_of(*bytes), big);
}

TEST(AssetServerRules, PercentDecoding) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/%e2%82%ac"), "/\xE2\x82\xAC");
  // A "%" without two hex digits after it stays as it is, also at the end of the text.
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
  // C3 starts a two-byte UTF-8 character whose second byte is missing, so the replacement
  // character takes its place.
  EXPECT_EQ(percent_decode("/%C3"), "/\xEF\xBF\xBD");
  // Both slashes separate, empty parts drop out and the key starts with "/", whether or not the
  // request did.
  EXPECT_EQ(key_of("a\\b//c/"), "/a/b/c");
  EXPECT_EQ(key_of("./a/../b"), "/./a/../b");
}

}  // namespace
}  // namespace tavrin::page_assets
