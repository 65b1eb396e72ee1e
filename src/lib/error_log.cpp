/*
 * Appends error text to a log in the application data directory and reports how the program was
 * installed. The log file is opened for one call and closed again, so no descriptor stays open
 * between calls.
 */
#include "lib/error_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/common/text.hpp"

#ifndef TAVRIN_PACKAGE_KIND
#define TAVRIN_PACKAGE_KIND "unknown"
#endif

namespace tavrin::lib {
namespace {

std::string os_error(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }

// The package kind is a fixed-size slot that a packaging step may overwrite in the program file
// ("deb", "appimage"); an unpackaged build keeps "unknown".
volatile const char kPackageKindSlot[32] = "TAVRIN_PACKAGE_KIND=" TAVRIN_PACKAGE_KIND;

// write may take fewer bytes than asked, so the loop advances by w until n is 0, and a call
// interrupted by a signal is repeated. On failure, bytes already written stay in the file.
bool write_all(int fd, const char* p, size_t n, int& e) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      e = errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

Status append_shell_error_log_at(const Result<std::filesystem::path>& data_dir, std::string_view text) {
  if (!data_dir) return err("resolve app data dir: " + data_dir.error());
  if (auto made = fw::create_private_dir(*data_dir); !made) return err("create app data dir: " + made.error());
  std::filesystem::path file = *data_dir / kShellErrorLogName;
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return err("open shell error log: " + os_error(errno));
  int e = 0;
  // A failed text write skips the line feed. The errno was copied into e at the failure, so the
  // close below cannot change the reported cause.
  bool ok = write_all(fd, text.data(), text.size(), e) && write_all(fd, "\n", 1, e);
  ::close(fd);
  if (!ok) return err("write shell error log: " + os_error(e));
  return {};
}

Status append_shell_error_log(const fw::AppHandle& app, std::string_view text) {
  return append_shell_error_log_at(app.app_data_dir(), text);
}

std::string desktop_install_kind() {
  if (std::getenv("APPIMAGE") != nullptr) return "appimage";
  const char* slot = const_cast<const char*>(kPackageKindSlot);
  std::string s(slot);
  auto eq = s.find('=');
  // For "TAVRIN_PACKAGE_KIND=deb" the '=' is at index 19, so substr(20) gives "deb".
  std::string kind = eq == std::string::npos ? "unknown" : s.substr(eq + 1);
  if (kind == "deb" || kind == "rpm" || kind == "appimage" || kind == "msi" || kind == "nsis") return kind;
  return "unknown";
}

}  // namespace tavrin::lib
