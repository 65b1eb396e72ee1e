/*
 * Lets the environment value veto GPU drawing first, then looks for one render node by file name.
 */
#include "framework/core/render_device.hpp"

#include <strings.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tavrin::fw {

bool gpu_rendering_available(const std::filesystem::path& dri_dir, const char* libgl_always_software) {
  if (const char* v = libgl_always_software) {
    for (const char* yes : {"1", "true", "y", "yes"}) {
      if (strcasecmp(v, yes) == 0) return false;
    }
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // rfind from position 0 can match only at the start, so "renderD128" counts while "card0" and
    // "xrenderD1" do not.
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

bool gpu_rendering_available() { return gpu_rendering_available("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE")); }

}  // namespace tavrin::fw
