#pragma once
// File operations of the identity key store: bounded reads of regular files into wiping buffers,
// and files that are put in place only when nothing exists there yet.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::identity::files {

// "No such file or directory (os error 2)".
std::string os_error(int errnum);

// The most either file of the key store may hold; its records are well under 1 KiB.
inline constexpr std::size_t kReadCap = 64 * 1024;

// What the read learnt about the file, for callers that judge it further.
struct FileFacts {
  bool missing = false;  // nothing at the path
  uid_t owner = 0;
  mode_t mode = 0;
};

// The whole file at `path`, read only when it is a regular file of at most `cap` bytes. The last
// component of the path is not followed when it is a symbolic link, and opening never waits (a
// FIFO or a device cannot hold the caller). Error: the cause, e.g. "not a regular file (a FIFO)",
// "is a symbolic link (not followed)", "file too large (more than 65536 bytes)", or the operating
// system's text.
Result<SecretBytes> read_regular_file(const std::filesystem::path& path, FileFacts* facts = nullptr,
                                      std::size_t cap = kReadCap);

enum class Placed { Created, Exists };

// Writes `content` to a new file `target` (mode `mode`) without ever replacing anything: when
// `target` exists already (another caller was first), nothing is changed and Exists is returned.
// The content is written to an unnamed file that is flushed to disk and then linked in whole, so
// a crash leaves either nothing or the complete file. Where the file system has no unnamed files,
// a named temporary beside `target` is used instead; temporaries left by a crashed writer are
// removed here before a new one is made. Error: the operating system's text.
Result<Placed> place_new_file(const std::filesystem::path& target, std::string_view content, mode_t mode);

namespace testing {
// Always takes the named-temporary way, as on a file system without unnamed files.
void use_named_temporaries(bool on);
}  // namespace testing

}  // namespace tavrin::identity::files
