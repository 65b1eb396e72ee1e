/*
 * Gives EMFILE and ENFILE different texts, because the first is a limit of this process and the
 * second a limit of the whole system.
 */
#include "base/common/os_error.hpp"

#include <cerrno>

namespace tavrin::os_error {

std::optional<std::string> descriptor_exhaustion(int error_number) {
  if (error_number == EMFILE) {
    return "out of file descriptors: the program has too many files and sockets open (Too many open files)";
  }
  if (error_number == ENFILE) {
    return "out of file descriptors: the system has too many files open (Too many open files in system)";
  }
  return std::nullopt;
}

}  // namespace tavrin::os_error
