// fuzz-deps: kavel_pairing
// The pairing message reader must never crash, and a message it reads must be written and read
// back as the same message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kavel-core/src/pairing/message.hpp"

namespace {

// A string_view need not end in a zero byte, so each one is printed with its length as the
// precision, which printf takes as an int. The abort is what makes the fuzzer keep the input as a
// failure.
[[noreturn]] void fault(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()), input.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto message = kavel::pairing::parse_pairing_message(input);
  if (!message) {
    // Refusing an input is a normal outcome and ends the run, but a refusal has to say why.
    if (message.error().empty()) fault("empty failure text", input, "");
    return 0;
  }
  const tavrin::SecretString written = kavel::pairing::serialize_pairing_message(*message);
  auto again = kavel::pairing::parse_pairing_message(written.view());
  if (!again) fault("written message does not read back", input, std::string(written.view()) + " -> " + again.error());
  const tavrin::SecretString rewritten = kavel::pairing::serialize_pairing_message(*again);
  // The two written forms are compared with each other, not with the input, which may spell the
  // same message differently.
  if (rewritten.view() != written.view())
    fault("message changes when read back", input, std::string(written.view()) + " -> " + std::string(rewritten.view()));
  return 0;
}
