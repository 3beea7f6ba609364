/*
 * These tests cover the check for whether GL can only draw in software and the choice of WebKit's
 * CPU renderer that follows from it. Machine builds a throwaway tree with a dri folder holding one
 * file per node and a sys folder where a node's device/driver link points at sys/bus/<driver>;
 * software() hands those two paths to gl_is_software_only. ScopedEnv sets or clears one variable
 * for a scope, so LIBGL_ALWAYS_SOFTWARE and WEBKIT_SKIA_ENABLE_CPU_RENDERING can be fixed case by
 * case and put back afterwards.
 */
#include "main/gl_renderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because a later setenv may overwrite the storage
        // that getenv's pointer refers to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; every use here passes a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

// A fake /dev/dri and /sys/class/drm: render nodes and their drivers (empty: no driver link).
struct Machine {
    fs::path root;
    explicit Machine(const std::vector<std::pair<std::string, std::string>>& nodes, bool with_dri = true) {
        std::string tmpl = (fs::temp_directory_path() / "hl_gl_XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        // Passing with_dri false leaves no dri folder at all, which is the "no dri folder" case.
        if (with_dri) fs::create_directories(root / "dri");
        fs::create_directories(root / "sys" / "bus");
        for (const auto& [node, driver] : nodes) {
            std::ofstream(root / "dri" / node).put('\n');
            fs::create_directories(root / "sys" / node / "device");
            if (!driver.empty()) {
                fs::create_directories(root / "sys" / "bus" / driver);
                // The link's target ends in the driver's name, for example sys/bus/i915; an empty
                // driver leaves the device folder with no link.
                fs::create_directory_symlink(root / "sys" / "bus" / driver, root / "sys" / node / "device" / "driver");
            }
        }
    }
    ~Machine() { fs::remove_all(root); }
    bool software() const { return hl::gl_is_software_only((root / "dri").string(), (root / "sys").string()); }
};

TEST(GlRenderer, SoftwareOnlyWithoutARenderNodeOfAGpu) {
    // Clearing the variable stops the environment running the tests from forcing every answer in
    // the table below.
    ScopedEnv plain("LIBGL_ALWAYS_SOFTWARE", nullptr);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> nodes;
        bool with_dri;
        bool software;
    } cases[] = {
        {"no dri folder", {}, false, true},
        {"a card but no render node", {{"card0", "i915"}}, true, true},
        {"a GPU's render node", {{"card0", "i915"}, {"renderD128", "i915"}}, true, false},
        {"only a virtual node", {{"renderD128", "vgem"}}, true, true},
        {"a virtual node and a GPU", {{"renderD128", "vkms"}, {"renderD129", "amdgpu"}}, true, false},
        {"a node whose driver cannot be read", {{"renderD128", ""}}, true, false},
    };
    for (const auto& c : cases) {
        Machine m(c.nodes, c.with_dri);
        EXPECT_EQ(m.software(), c.software) << c.what;
    }

    // With one GPU node present, only the variable decides the two blocks that follow: "1" forces
    // software and "0" does not.
    Machine gpu(std::vector<std::pair<std::string, std::string>>{{"renderD128", "nouveau"}});
    {
        ScopedEnv forced("LIBGL_ALWAYS_SOFTWARE", "1");
        EXPECT_TRUE(gpu.software());
    }
    {
        ScopedEnv off("LIBGL_ALWAYS_SOFTWARE", "0");
        EXPECT_FALSE(gpu.software());
    }
}

TEST(GlRenderer, TheUsersOwnSettingStands) {
    ScopedEnv own("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0");
    EXPECT_FALSE(hl::choose_web_renderer());
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");

    // This guard nests inside `own`, and destructors run in reverse order, so "0" is restored
    // first and then the value from before the test.
    ScopedEnv unset("WEBKIT_SKIA_ENABLE_CPU_RENDERING", nullptr);
    const bool chosen = hl::choose_web_renderer();
    EXPECT_EQ(chosen, hl::gl_is_software_only());
    const char* now = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    // The variable is set exactly when the renderer was chosen, and it is left unset otherwise.
    EXPECT_EQ(now != nullptr, chosen);
}

}  // namespace
