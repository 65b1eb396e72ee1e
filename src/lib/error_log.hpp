#pragma once
// The page's error log ("shell-error-boundary.log" in the application data directory) and the
// install kind. Both are main-thread commands.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/common/result.hpp"
#include "framework/core/app.hpp"

namespace tavrin::lib {

inline constexpr const char* kShellErrorLogName = "shell-error-boundary.log";

// Appends the text and one line feed. Errors: "resolve app data dir: ", "create app data dir: ",
// "open shell error log: ", "write shell error log: ", each followed by the cause.
Status append_shell_error_log(const fw::AppHandle& app, std::string_view text);
Status append_shell_error_log_at(const Result<std::filesystem::path>& data_dir, std::string_view text);

// "appimage" when APPIMAGE is in the environment, else the kind fixed when the program was packaged
// ("unknown" for a build that no packaging step rewrote).
std::string desktop_install_kind();

}  // namespace tavrin::lib
