// fuzz-deps: tavrin_tenant tavrin_url CURL::libcurl
// fuzz-sources: src/host_http/url_policy.cpp src/host_http/curl_url.cpp
// Our URL parser against curl's URL API. Native requests hand curl the serialised form of the URL
// the host request policy accepted, and refuse to send when curl reads another target in it. So
// for every input the policy accepts, curl must read that serialised form with our scheme, host,
// port, path and query: a difference would be a request refused, or, were the check missing,
// sent where the policy never looked. curl refusing the text outright is no fault (nothing is
// sent then).
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host_http/curl_url.hpp"
#include "host_http/url_policy.hpp"

namespace {

[[noreturn]] void fault(std::string_view input, const std::string& href, const std::string& detail) {
  std::fprintf(stderr, "curl reads the accepted URL differently\ninput: %.*s\nhref: %s\ndifference: %s\n",
               static_cast<int>(input.size()), input.data(), href.c_str(), detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto judged = tavrin::host_http::check_host_http_url(input);
  if (!judged) return 0;
  const std::string href = judged->href();
  auto curls = tavrin::host_http::read_with_curl(href);
  if (!curls) return 0;
  if (auto diff = tavrin::host_http::target_difference(*judged, curls->reading)) fault(input, href, *diff);
  return 0;
}
