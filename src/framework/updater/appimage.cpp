#include "framework/updater/appimage.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

std::string staged_prefix(const AppImageTarget& target) { return "." + target.path.filename().string() + ".update-"; }
constexpr size_t kStagedSuffix = 6;  // mkostemp's XXXXXX

// Whether the open file is still the one `path` names (nobody removed or replaced it).
bool still_named(int fd, const std::filesystem::path& path) {
  struct stat open_st {}, named_st {};
  return ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &named_st) == 0 && open_st.st_dev == named_st.st_dev &&
         open_st.st_ino == named_st.st_ino;
}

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
  std::string pattern = (target.path.parent_path() / (staged_prefix(target) + std::string(kStagedSuffix, 'X'))).string();
  // Another program's clean-up may take the new file for an abandoned one in the moment before it
  // is locked; it is then made again.
  for (int attempt = 0;; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return err(os_error(errno));
    std::filesystem::path path(name.data());
    int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    // A file system without locks: the clean-up cannot lock such files either and leaves them.
    if (locked != 0 && errno != EWOULDBLOCK) return StagedFile(target, std::move(path), fd);
    if (locked == 0 && still_named(fd, path)) return StagedFile(target, std::move(path), fd);
    ::close(fd);  // the clean-up that holds it removes it
    if (attempt == 3) return err("the new file was removed as it was made");
  }
}

void remove_abandoned_staged_files(const AppImageTarget& target) {
  const std::string prefix = staged_prefix(target);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(target.path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kStagedSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A lock that can be had means no program holds the file any more.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, it->path())) {
      ::unlink(it->path().c_str());
    }
    ::close(fd);
  }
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
