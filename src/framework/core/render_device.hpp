#pragma once
// Whether this computer has a graphics device that web content can be drawn with.
#include <filesystem>

namespace tavrin::fw {

// True when `dri_dir` (the DRM device directory, /dev/dri) holds a render node (renderD*) and
// `libgl_always_software` (the value of Mesa's LIBGL_ALWAYS_SOFTWARE, null when unset) does not
// ask for software GL ("1", "true", "y", "yes", any case). Without one, GL is a software
// rasteriser. A directory that cannot be read has no render node.
bool gpu_rendering_available(const std::filesystem::path& dri_dir, const char* libgl_always_software);

// The same for this process: /dev/dri and its environment.
bool gpu_rendering_available();

}  // namespace tavrin::fw
