// Which renderer the web view draws with. WebKit draws through GL; where GL
// is only the software rasteriser (no GPU render node, as on a virtual
// display or a server) its GL start-up compiles shaders on the CPU, which
// costs a second or more before the first frame, and its CPU renderer draws
// such a page sooner. With a GPU, WebKit's own choice stands.
#pragma once

#include <string>

namespace hl {

// True when no GL but the software rasteriser is to be had: LIBGL_ALWAYS_SOFTWARE
// is set (and not "0"), or no render node in `dri_dir` belongs to a GPU driver
// (`sys_drm`/NAME/device/driver names it; vgem and vkms draw nothing).
bool gl_is_software_only(const std::string& dri_dir = "/dev/dri", const std::string& sys_drm = "/sys/class/drm");

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 when GL is software only and the
// variable is not set already (a setting of the user's own stands). Call
// before the web view starts its processes, while no other thread runs.
// Returns whether the CPU renderer was chosen.
bool choose_web_renderer();

}  // namespace hl
