#include "main/gl_renderer.hpp"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <unistd.h>

namespace hl {

namespace {

// The name of the kernel driver behind a render node, or empty.
std::string driver_of(const std::string& sys_drm, const std::string& node) {
    std::string link = sys_drm + "/" + node + "/device/driver";
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

}  // namespace

bool gl_is_software_only(const std::string& dri_dir, const std::string& sys_drm) {
    if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE"); forced && *forced && std::strcmp(forced, "0") != 0)
        return true;
    DIR* dir = ::opendir(dri_dir.c_str());
    if (!dir) return true;
    bool gpu = false;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
        const std::string driver = driver_of(sys_drm, e->d_name);
        // A node whose driver cannot be read is taken for a GPU: WebKit's own choice then stands.
        if (driver != "vgem" && driver != "vkms") {
            gpu = true;
            break;
        }
    }
    ::closedir(dir);
    return !gpu;
}

bool choose_web_renderer() {
    if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return false;
    if (!gl_is_software_only()) return false;
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    return true;
}

}  // namespace hl
