// tavrin-url-probe: reads JSON lines from standard input, each an array [input] or [input, base],
// and writes one JSON object per line with what the URL parser makes of it. Test-only: the URL
// comparison against Node's URL drives it.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/url/url.hpp"

namespace {

nlohmann::ordered_json describe(const tavrin::url::Url& u) {
  nlohmann::ordered_json o;
  o["ok"] = true;
  o["href"] = u.href();
  o["origin"] = u.origin();
  o["protocol"] = u.protocol();
  o["username"] = u.username();
  o["password"] = u.password();
  o["host"] = u.host_with_port();
  o["hostname"] = u.hostname();
  o["port"] = u.port() ? std::to_string(*u.port()) : std::string();
  o["pathname"] = u.pathname();
  o["search"] = u.search();
  o["hash"] = u.hash();
  return o;
}

nlohmann::ordered_json failure(const std::string& text) {
  nlohmann::ordered_json o;
  o["ok"] = false;
  o["error"] = text;
  return o;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::ordered_json out;
    try {
      auto in = nlohmann::json::parse(line);
      std::string input = in.at(0).get<std::string>();
      if (in.size() > 1 && !in.at(1).is_null()) {
        auto base = tavrin::url::parse(in.at(1).get<std::string>());
        if (!base) {
          out = failure("base: " + base.error());
        } else {
          auto u = tavrin::url::parse(input, *base);
          out = u ? describe(*u) : failure(u.error());
        }
      } else {
        auto u = tavrin::url::parse(input);
        out = u ? describe(*u) : failure(u.error());
      }
    } catch (const std::exception& e) {
      out = failure(std::string("probe: ") + e.what());
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 0;
}
