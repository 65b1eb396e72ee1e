#pragma once
// File operations of the identity key store: whole-file reads into wiping buffers, and files
// that are put in place only when nothing exists there yet.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/common/result.hpp"
#include "base/secret/secret.hpp"

namespace tavrin::identity::files {

// "No such file or directory (os error 2)".
std::string os_error(int errnum);

// The whole file. Error: the operating system's text.
Result<SecretBytes> read_whole(const std::filesystem::path& path);

enum class Placed { Created, Exists };

// Writes `content` to a temporary file beside `target` (mode `mode`), flushes it to disk and
// links it in as `target` without replacing anything: when `target` exists already (another
// caller was first) the temporary file is removed and Exists is returned. A crash leaves at most
// a stray temporary file, never a partial `target`. Error: the operating system's text.
Result<Placed> place_new_file(const std::filesystem::path& target, std::string_view content, mode_t mode);

}  // namespace tavrin::identity::files
