#pragma once
// Replacing a running AppImage in place: the new file is written beside it (so the final rename
// stays on one file system), takes the old file's mode, reaches the disk, and only then takes the
// old file's name.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/common/result.hpp"

namespace tavrin::fw::updater {

struct AppImageTarget {
  std::filesystem::path path;  // symbolic links resolved
  mode_t mode = 0;
};

// The file named by APPIMAGE. Error: the cause.
Result<AppImageTarget> appimage_target(const char* appimage);

// A new, hidden file in the target's directory (".<name>.update-XXXXXX"), locked (flock) while it
// is open. Removed again unless committed; one left by a program that was killed is removed by
// remove_abandoned_staged_files.
class StagedFile {
 public:
  // Error: the cause (the caller words it for the user).
  static Result<StagedFile> create_beside(const AppImageTarget& target);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  Status write(std::span<const std::uint8_t> chunk);
  // The open file, for reading it back (a legacy signature covers the whole file).
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }
  // The target's mode, fsync, rename over the target, fsync of the directory. Error: the cause.
  Status commit();

 private:
  StagedFile(AppImageTarget target, std::filesystem::path path, int fd);
  AppImageTarget target_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// Removes the staged files beside the target that nobody holds open any more (their program
// ended without removing them). Files of a download still running, in this or another program,
// are locked and stay. Failures leave the file where it is.
void remove_abandoned_staged_files(const AppImageTarget& target);

}  // namespace tavrin::fw::updater
