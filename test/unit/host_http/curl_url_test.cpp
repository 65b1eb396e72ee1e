#include "host_http/curl_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/url/url.hpp"
#include "host_http/host_http.hpp"

namespace {

using tavrin::host_http::curl_url_for;
using tavrin::host_http::read_with_curl;
using tavrin::host_http::target_difference;

// Texts that curl, given them as they stand, reads with another target than the URL Standard:
// the check names the difference, and the serialised form is read by curl just as we read it.
TEST(CurlUrl, RawTextsReadElsewhereAreCaughtAndTheHrefIsNot) {
  struct Case {
    const char* text;
    const char* href;
    const char* raw_difference;
  } cases[] = {
      {"http://127.0.0.1:8080\\api@127.0.0.2:9/", "http://127.0.0.1:8080/api@127.0.0.2:9/",
       "host 127.0.0.2 where we read 127.0.0.1"},
      {"https://tavrin.chat\\directory@evil.example/x", "https://tavrin.chat/directory@evil.example/x",
       "host evil.example where we read tavrin.chat"},
      {"http://127.0.0.1:8080/a/../../api", "http://127.0.0.1:8080/api", "path /a/../../api where we read /api"},
      {"HTTP://LOCALHOST:0080/api/%2e%2E/x", "http://localhost/x", "host LOCALHOST where we read localhost"},
  };
  for (const auto& c : cases) {
    auto ours = tavrin::url::parse(c.text);
    ASSERT_TRUE(ours.ok()) << c.text;
    EXPECT_EQ(ours->href(), c.href);
    auto raw = read_with_curl(c.text);
    ASSERT_TRUE(raw.ok()) << c.text << ": " << raw.error();
    EXPECT_EQ(target_difference(*ours, raw->reading).value_or("(none)"), c.raw_difference) << c.text;
    auto sent = curl_url_for(*ours);
    EXPECT_TRUE(sent.ok()) << c.text << ": " << sent.error();
  }
  // A text curl cannot read at all gives curl's description of the fault.
  auto bad = read_with_curl("http://127.0.0.1:8080/api\t@127.0.0.2/");
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().empty());
}

TEST(CurlUrl, DifferencesAreNamed) {
  auto ours = tavrin::url::parse("http://127.0.0.1:8080/api?x");
  ASSERT_TRUE(ours.ok());
  struct Case {
    const char* curl_reads;
    const char* difference;
  } cases[] = {
      {"https://127.0.0.1:8080/api?x", "scheme https where we read http"},
      {"http://127.0.0.2:8080/api?x", "host 127.0.0.2 where we read 127.0.0.1"},
      {"http://127.0.0.1/api?x", "port 80 where we read 8080"},
      {"http://127.0.0.1:8080/api/?x", "path /api/ where we read /api"},
      {"http://127.0.0.1:8080/api?y", "query y where we read x"},
  };
  for (const auto& c : cases) {
    auto curls = read_with_curl(c.curl_reads);
    ASSERT_TRUE(curls.ok()) << c.curl_reads << ": " << curls.error();
    EXPECT_EQ(target_difference(*ours, curls->reading).value_or("(none)"), c.difference) << c.curl_reads;
  }
  // Same target: an IPv6 address written two ways, an empty query.
  auto mapped = tavrin::url::parse("https://[::ffff:127.0.0.2]/x?");
  auto curls = read_with_curl("https://[::ffff:127.0.0.2]:443/x");
  ASSERT_TRUE(mapped.ok() && curls.ok());
  EXPECT_EQ(target_difference(*mapped, curls->reading), std::nullopt);
  // A zone only curl reads.
  auto zoned = read_with_curl("http://[fe80::1%25eth0]/");
  auto plain = tavrin::url::parse("http://[fe80::1]/");
  ASSERT_TRUE(zoned.ok() && plain.ok());
  EXPECT_EQ(target_difference(*plain, zoned->reading).value_or("(none)"), "an IPv6 zone eth0");
}

TEST(StatusReason, RegisteredNames) {
  struct Case {
    long code;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {404, "404 Not Found"},
      {413, "413 Content Too Large"},
      {422, "422 Unprocessable Content"},
      {425, "425 Too Early"},
      {306, "306 <unknown status code>"},
      {418, "418 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tavrin::host_http::status_with_reason(c.code), c.text);
}

}  // namespace
