#pragma once
// Texts for operating-system failures whose cause the user can act on.
#include <optional>
#include <string>

namespace tavrin::os_error {

// For an error number that means no file descriptor was left (EMFILE, ENFILE), a text that names
// that cause; nothing for any other number.
std::optional<std::string> descriptor_exhaustion(int error_number);

}  // namespace tavrin::os_error
