// libcurl through the functions that load it at first use: options of each kind of value, a
// transfer and its answers pass through to libcurl.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/curl/curl_library.hpp"

namespace {

// libcurl compares the returned count with what it handed over and aborts the transfer on a
// difference, so the full size * n is reported. One transfer may call this several times, which is
// why it appends.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

TEST(CurlLibrary, OptionsOfEveryKindAndAnswersReachLibcurl) {
  tavrin::curl_library::load();
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  char path[] = "/tmp/tavrin-curl-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Twenty distinct bytes, so each expected text below names its offset: byte 15 is 'f', leaving
  // "fghij".
  const std::string body = "0123456789abcdefghij";
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
  const std::string url = std::string("file://") + path;

  struct Case {
    const char* what;
    long resume_from;               // a long (0: none)
    curl_off_t resume_from_large;   // a curl_off_t (0: none)
    const char* range;              // a string (nullptr: none)
    std::string got;
  };
  const Case cases[] = {
      {"whole file", 0, 0, nullptr, body},
      {"from byte 15", 15, 0, nullptr, "fghij"},
      {"from byte 5", 0, 5, nullptr, "56789abcdefghij"},
      {"bytes 2 to 4", 0, 0, "2-4", "234"},
  };
  for (const Case& c : cases) {
    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    std::string got;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);  // a function
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);          // a pointer
    // curl_easy_setopt is variadic and converts nothing, so the argument must have exactly the
    // type its option expects: long here, curl_off_t for the _LARGE form.
    if (c.resume_from) curl_easy_setopt(h, CURLOPT_RESUME_FROM, c.resume_from);
    if (c.resume_from_large) curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, c.resume_from_large);
    if (c.range) curl_easy_setopt(h, CURLOPT_RANGE, c.range);
    EXPECT_EQ(curl_easy_perform(h), CURLE_OK) << c.what;
    EXPECT_EQ(got, c.got) << c.what;
    // Starting at -1 keeps an answer that was not written from matching an expected size.
    curl_off_t downloaded = -1;
    EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK);
    // Counts the bytes transferred, not the file's size: 3 for the range "2-4".
    EXPECT_EQ(downloaded, static_cast<curl_off_t>(c.got.size())) << c.what;
    curl_easy_cleanup(h);
  }
  EXPECT_STREQ(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "Maximum file size exceeded");
  std::remove(path);
}

}  // namespace
