// The build tool that turns the page build into the program's asset table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The path lies under the build directory, so the tool has to be built before these tests run.
const fs::path kTool = fs::path(TAVRIN_BINARY_DIR) / "tools/embed/tavrin-embed-assets";

struct Run {
  int status;
  std::string output;
};

// Runs the tool through the shell and waits for it. The arguments go into the command as they
// stand, so callers put quotes around their own paths. Standard error is joined to standard
// output, which lets the tests look for error texts in the one string.
Run run(const std::string& args) {
  std::string command = "'" + kTool.string() + "' " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The output is read to its end first: a tool still writing into a full pipe would not exit, and
  // pclose waits for the exit.
  int status = pclose(p);
  // A tool ended by a signal has no exit code and gives -1, which matches neither the 0 nor the 1
  // the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EmbedTool : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time apart. A directory
  // left by an earlier process with the same id is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavrin-embed-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dist/assets");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before the tool starts. It makes no directories: `rel` has to lie in dist or dist/assets.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / "dist" / rel, std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(EmbedTool, FailsLoudlyWhenThePageBuildIsMissing) {
  auto none = run("'" + (dir_ / "nothing").string() + "' '" + (dir_ / "out.cpp").string() + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.output.find("the page build is missing"), std::string::npos) << none.output;

  write("assets/app.js", "console.log(1)");  // a build without its document
  auto no_index = run("'" + (dir_ / "dist").string() + "' '" + (dir_ / "out.cpp").string() + "'");
  EXPECT_EQ(no_index.status, 1);
  EXPECT_NE(no_index.output.find("no index.html"), std::string::npos) << no_index.output;
  // Both runs name the same output, so this covers both: a refused build leaves no table behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
}

// SHA-256 of "a" and "b" as a policy names them.
constexpr const char* kHashA = "'sha256-ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs='";
constexpr const char* kHashB = "'sha256-PiPoFgA5WUoziU9lZOGxNIu9egCI1CxKy3PurtWcAJ0='";

TEST_F(EmbedTool, WritesEveryFileAndTheScriptHashesAndRewritesOnlyOnChange) {
  write("index.html", "<!doctype html>");
  write("assets/b.js", "b");
  write("assets/A.js", "a");
  write("assets/style.css", "x{}");
  // The line break at the end is allowed; the policy is expected in the record without it.
  write("content-security-policy.txt", std::string("script-src 'self' ") + kHashA + " " + kHashB + "; object-src 'none'\n");
  // Nothing has made the gen directory, so the tool has to make it itself.
  const fs::path out = dir_ / "gen/out.cpp";
  auto first = run("'" + (dir_ / "dist").string() + "' '" + out.string() + "'");
  ASSERT_EQ(first.status, 0) << first.output;
  std::string text = read_file(out);
  for (const char* key : {"/index.html", "/assets/b.js", "/assets/A.js", "/assets/style.css"}) {
    EXPECT_NE(text.find(std::string("// ") + key + ":"), std::string::npos) << key;
  }
  // SHA-256 of "a" and "b", in key order ignoring case; the style sheet has none.
  auto a = text.find(std::string("{CspKind::Script, \"") + kHashA);
  auto b = text.find(std::string("{CspKind::Script, \"") + kHashB);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_NE(text.find("std::span(kScriptHashes, 2)"), std::string::npos);
  // The policy goes into the record on its line; its file is not one of the page's.
  EXPECT_NE(text.find(std::string("kPolicy[] = \"script-src 'self' ") + kHashA + " " + kHashB + "; object-src 'none'\";"), std::string::npos);
  EXPECT_EQ(text.find("// /content-security-policy.txt"), std::string::npos);

  // A second run over the same input must leave the time stamp alone, so that what is built from
  // the table is not built again.
  auto before = fs::last_write_time(out);
  auto again = run("'" + (dir_ / "dist").string() + "' '" + out.string() + "'");
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(fs::last_write_time(out), before);
}

TEST_F(EmbedTool, RefusesAPageWithoutItsPolicyOrWithAScriptThePolicyDoesNotName) {
  write("index.html", "<!doctype html>");
  write("assets/A.js", "a");
  write("assets/b.js", "b");
  const std::string args = "'" + (dir_ / "dist").string() + "' '" + (dir_ / "out.cpp").string() + "'";
  // The fourth policy names only the hash of A.js, so b.js is the one reported. The fifth names
  // both hashes, but under worker-src; script-src has none, and the first script, A.js, is
  // reported.
  const struct {
    const char* policy;  // nullptr: no policy file
    const char* error;
  } cases[] = {
      {nullptr, "the page build has no content-security policy"},
      {"  \n", "must hold the policy on one line"},
      {"script-src 'self'\nobject-src 'none'", "must hold the policy on one line"},
      {"script-src 'self' 'sha256-ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs='", "does not name the hash of /assets/b.js"},
      {"worker-src 'self' 'sha256-ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs=' 'sha256-PiPoFgA5WUoziU9lZOGxNIu9egCI1CxKy3PurtWcAJ0='; script-src 'self'",
       "does not name the hash of /assets/A.js"},  // the hashes must be those of script-src
  };
  for (const auto& c : cases) {
    // Removing a file that is not there is no error, so the first case gets through here too.
    fs::remove(dir_ / "dist/content-security-policy.txt");
    if (c.policy) write("content-security-policy.txt", c.policy);
    auto r = run(args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  }
}

TEST_F(EmbedTool, IconMustHoldWidthTimesHeightTimesFourBytes) {
  // 32 x 32 pixels of four bytes need 4096 bytes; 100 is far too short.
  write("icon.rgba", std::string(100, '\0'));
  auto bad = run("--icon '" + (dir_ / "dist/icon.rgba").string() + "' 32 32 '" + (dir_ / "icon.cpp").string() + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("holds 100 bytes, not 32 x 32 x 4"), std::string::npos) << bad.output;
  EXPECT_FALSE(fs::exists(dir_ / "icon.cpp"));
}

}  // namespace
