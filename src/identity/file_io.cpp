#include "identity/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"

namespace tavrin::identity::files {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_named_temporaries{false};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release_close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

Status write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(os_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Writes, sets the mode (whatever the umask did) and flushes the content to disk.
Status fill(int fd, std::string_view content, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return err(os_error(errno));
  if (auto w = write_all(fd, content); !w) return w;
  if (::fsync(fd) != 0) return err(os_error(errno));
  return {};
}

void sync_dir(const fs::path& dir) {
  Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
}

// ---- unnamed files (O_TMPFILE) ----

// Links an unnamed file in as `target`; EEXIST when something is there already.
int link_unnamed(int fd, const fs::path& target) {
  // Through /proc needs no privilege; AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int e = errno;
  if (e == EEXIST) return e;
  if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : e;
}

// Nothing: the file system has no unnamed files (the caller falls back to a named temporary).
std::optional<Result<Placed>> place_unnamed(const fs::path& target, std::string_view content, mode_t mode) {
  const fs::path dir = target.parent_path();
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd) {
    int e = errno;
    if (e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOSYS) return std::nullopt;
    return Result<Placed>(err(os_error(e)));
  }
  if (auto ok = fill(fd.get(), content, mode); !ok) return Result<Placed>(std::move(ok).take_error());
  int e = link_unnamed(fd.get(), target);
  if (e == EEXIST) return Result<Placed>(Placed::Exists);
  if (e != 0) {
    // No way to link it in (no /proc, no privilege): try the named way.
    if (e == ENOENT || e == EPERM || e == EACCES) return std::nullopt;
    return Result<Placed>(err(os_error(e)));
  }
  sync_dir(dir);
  return Result<Placed>(Placed::Created);
}

// ---- named temporaries ----

// ".<target name>.<16 hex digits>.tmp"
bool is_temporary_of(std::string_view entry, std::string_view target_name) {
  const std::size_t prefix = 1 + target_name.size() + 1;
  if (entry.size() != prefix + 16 + 4 || entry[0] != '.' || entry.substr(1, target_name.size()) != target_name ||
      entry[prefix - 1] != '.' || entry.substr(prefix + 16) != ".tmp") {
    return false;
  }
  for (char c : entry.substr(prefix, 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A writer holds the lock of its temporary until it is linked in or removed, so a temporary whose
// lock can be taken was left by a writer that died.
void remove_stale_temporaries(const fs::path& target) {
  const fs::path dir = target.parent_path();
  const std::string name = target.filename().string();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (dirent* entry = ::readdir(d)) {
    if (!is_temporary_of(entry->d_name, name)) continue;
    const fs::path p = dir / entry->d_name;
    Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) == 0 && ::lstat(p.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev && S_ISREG(named.st_mode)) {
      ::unlink(p.c_str());
    }
  }
  ::closedir(d);
}

// One attempt; ENOENT from the link means our temporary was taken for a stale one (it was made
// but not yet locked): the caller tries again.
Result<Placed> place_named_once(const fs::path& target, std::string_view content, mode_t mode, bool* retry) {
  std::array<std::uint8_t, 8> rnd{};
  if (auto r = crypto::random_bytes(rnd); !r) return std::move(r).take_error();
  const fs::path dir = target.parent_path();
  const fs::path tmp = dir / ("." + target.filename().string() + "." + encoding::hex_encode(rnd) + ".tmp");

  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return err(os_error(errno));
  auto fail = [&](int e) -> Result<Placed> {
    ::unlink(tmp.c_str());
    return err(os_error(e));
  };
  if (::flock(fd.get(), LOCK_EX) != 0) return fail(errno);
  if (auto ok = fill(fd.get(), content, mode); !ok) {
    ::unlink(tmp.c_str());
    return std::move(ok).take_error();
  }

  // link(2) fails with EEXIST instead of replacing; file systems without hard links get
  // renameat2 with RENAME_NOREPLACE, which has the same guarantee.
  int rc = ::link(tmp.c_str(), target.c_str());
  int e = rc == 0 ? 0 : errno;
  if (rc != 0 && (e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK)) {
    rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    e = rc == 0 ? 0 : errno;
  }
  ::unlink(tmp.c_str());  // after a rename there is nothing left to remove
  if (rc != 0) {
    if (e == EEXIST) return Placed::Exists;
    if (e == ENOENT) *retry = true;
    return err(os_error(e));
  }
  sync_dir(dir);
  return Placed::Created;
}

Result<Placed> place_named(const fs::path& target, std::string_view content, mode_t mode) {
  remove_stale_temporaries(target);
  for (int attempt = 0;; ++attempt) {
    bool retry = false;
    auto r = place_named_once(target, content, mode, &retry);
    if (r || !retry || attempt == 2) return r;
  }
}

}  // namespace

std::string os_error(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

Result<SecretBytes> read_regular_file(const fs::path& path, FileFacts* facts, std::size_t cap) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    int e = errno;
    struct stat st {};
    if (e == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return err("is a symbolic link (not followed)");
    }
    if (facts) facts->missing = e == ENOENT;
    return err(os_error(e));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(os_error(errno));
  if (facts) {
    facts->owner = st.st_uid;
    facts->mode = st.st_mode;
  }
  if (!S_ISREG(st.st_mode)) return err(std::string("not a regular file (") + kind_of(st.st_mode) + ")");
  const std::string too_large = "file too large (more than " + std::to_string(cap) + " bytes)";
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > cap) return err(too_large);

  SecretBytes out;
  out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      secret::wipe(buf, sizeof buf);
      return err(os_error(e));
    }
    if (n == 0) break;
    out.append(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
    if (out.size() > cap) {  // it grew while we read
      secret::wipe(buf, sizeof buf);
      return err(too_large);
    }
  }
  secret::wipe(buf, sizeof buf);
  return out;
}

Result<Placed> place_new_file(const fs::path& target, std::string_view content, mode_t mode) {
  if (!g_named_temporaries.load()) {
    if (auto placed = place_unnamed(target, content, mode)) return std::move(*placed);
  }
  return place_named(target, content, mode);
}

namespace testing {
void use_named_temporaries(bool on) { g_named_temporaries.store(on); }
}  // namespace testing

}  // namespace tavrin::identity::files
