// A throw-away home for tests: data, configuration, home and temporary
// folders all point into one fresh folder, removed afterwards.
#pragma once

#include "main/app.hpp"
#include "main/dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>
#include <string>

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder the run started with; later tests see ours.
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && t[0] == '/' ? t : "/tmp") + "/hl_export_XXXXXX";
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        for (const char* d : {"data", "config", "home", "tmp"}) std::filesystem::create_directory(root / d);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        app = hl::default_app_handle();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        for (auto& p : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(p.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path security() const { return root / "data/co.hearthlog.app/security"; }
    std::filesystem::path key_file() const { return security() / "device_ed25519.key"; }

    void write_file(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // "ok <json>" or "err <json>" for one call through the bridge.
    std::string call(std::string_view name, std::string_view payload) {
        auto v = hl::json::parse(payload);
        EXPECT_TRUE(v) << payload;
        hl::Payload p = v ? *v : hl::json::Value();
        auto a = hl::dispatch_command(name, p, app);
        if (!a) return "<not found>";
        return (a->ok ? "ok " : "err ") + a->json;
    }

    struct Run {
        int exit_code = -1;
        std::string out;  // the printed answer, without its line end
    };
    // Runs hearthlog-invoke NAME with `payload` on standard input, in this
    // environment; `as_other_user` runs it as an account that owns none of
    // the test's files (when the tests run as root, "nobody").
    Run invoke(const std::string& name, const std::string& payload, bool as_other_user = false,
               const std::string& shell_prefix = "") {
        write_file(root / "payload.json", payload);
        std::string cmd = shell_prefix;
        if (as_other_user && ::geteuid() == 0) cmd += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        cmd += std::string("'") + HEARTHLOG_INVOKE + "' " + name + " - < '" + (root / "payload.json").string() +
               "' > '" + (root / "answer.txt").string() + "' 2>/dev/null";
        int status = std::system(cmd.c_str());
        Run r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(root / "answer.txt");
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r;
    }

    static constexpr const char* kVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "TMPDIR"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::filesystem::path root;
    hl::AppHandle app;
};
