#include "framework/updater/appimage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrin::fw::updater {
namespace {

std::string os_error(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }

}  // namespace

Result<AppImageTarget> appimage_target(const char* appimage) {
  if (appimage == nullptr || *appimage == '\0') return err("APPIMAGE is not set");
  std::error_code ec;
  std::filesystem::path path = std::filesystem::canonical(appimage, ec);
  if (ec) return err("APPIMAGE names no file (" + std::string(appimage) + "): " + os_error(ec.value()));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err("APPIMAGE names no file (" + path.string() + "): " + os_error(errno));
  if (!S_ISREG(st.st_mode)) return err("APPIMAGE does not name a regular file (" + path.string() + ")");
  return AppImageTarget{path, static_cast<mode_t>(st.st_mode & 07777)};
}

Result<StagedFile> StagedFile::create_beside(const AppImageTarget& target) {
  std::string pattern = (target.path.parent_path() / ("." + target.path.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return err(os_error(errno));
  return StagedFile(target, std::filesystem::path(name.data()), fd);
}

StagedFile::StagedFile(AppImageTarget target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), path_(std::move(o.path_)), fd_(o.fd_), size_(o.size_), committed_(o.committed_) {
  o.fd_ = -1;
  o.committed_ = true;
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
}

Status StagedFile::write(std::span<const std::uint8_t> chunk) {
  const std::uint8_t* p = chunk.data();
  size_t n = chunk.size();
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return err(os_error(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
    size_ += static_cast<std::uint64_t>(w);
  }
  return {};
}

Status StagedFile::commit() {
  if (::fchmod(fd_, target_.mode) != 0) return err(os_error(errno));
  if (::fsync(fd_) != 0) return err(os_error(errno));
  if (::rename(path_.c_str(), target_.path.c_str()) != 0) return err(os_error(errno));
  committed_ = true;
  // The new file has its name now; a directory that cannot be synced only leaves the rename less
  // durable across a power cut, which is no reason to report the update as failed.
  int dir = ::open(target_.path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    std::fprintf(stderr, "updater: could not sync %s: %s\n", target_.path.parent_path().c_str(), std::strerror(errno));
  }
  if (dir >= 0) ::close(dir);
  return {};
}

}  // namespace tavrin::fw::updater
