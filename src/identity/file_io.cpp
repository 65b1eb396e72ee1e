#include "identity/file_io.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/crypto/primitives.hpp"
#include "base/encoding/hex.hpp"

namespace tavrin::identity::files {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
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
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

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

void sync_dir(const std::filesystem::path& dir) {
  Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
}

}  // namespace

std::string os_error(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

Result<SecretBytes> read_whole(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return err(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(os_error(errno));
  SecretBytes out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size) + 1);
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
  }
  secret::wipe(buf, sizeof buf);
  return out;
}

Result<Placed> place_new_file(const std::filesystem::path& target, std::string_view content, mode_t mode) {
  std::array<std::uint8_t, 8> rnd{};
  if (auto r = crypto::random_bytes(rnd); !r) return std::move(r).take_error();
  const std::filesystem::path dir = target.parent_path();
  const std::filesystem::path tmp =
      dir / ("." + target.filename().string() + "." + encoding::hex_encode(rnd) + ".tmp");

  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return err(os_error(errno));
  auto fail = [&](int e) -> Result<Placed> {
    fd.reset();
    ::unlink(tmp.c_str());
    return err(os_error(e));
  };
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (auto w = write_all(fd.get(), content); !w) {
    fd.reset();
    ::unlink(tmp.c_str());
    return std::move(w).take_error();
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.release_close() != 0) return fail(errno);

  // link(2) fails with EEXIST instead of replacing; file systems without hard links get
  // renameat2 with RENAME_NOREPLACE, which has the same guarantee.
  int rc = ::link(tmp.c_str(), target.c_str());
  int e = rc == 0 ? 0 : errno;
  if (rc == 0) {
    ::unlink(tmp.c_str());
  } else if (e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EMLINK) {
    rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    e = rc == 0 ? 0 : errno;
    if (rc != 0) ::unlink(tmp.c_str());
  } else {
    ::unlink(tmp.c_str());
  }
  if (rc != 0) {
    if (e == EEXIST) return Placed::Exists;
    return err(os_error(e));
  }
  sync_dir(dir);
  return Placed::Created;
}

}  // namespace tavrin::identity::files
