/*
 * These tests cover the start-up steps. leftover_path names the "<name>.exe.old" file beside the
 * executable; remove_leftover deletes it only when it is a file; build_context_on_thread runs a
 * context builder on its own 8 MiB thread named "hl-ctx-create" and ends the process with code 101
 * on failure. app_main runs these in order: it removes the leftover, builds the context, then
 * hands it to run, returning 0 when run succeeds. The death tests use the threadsafe style, which
 * re-runs the test binary for each death so the builder's thread starts in a fresh process.
 */
#include "main/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using hl::startup::app_main;
using hl::startup::build_context_on_thread;
using hl::startup::leftover_path;
using hl::startup::remove_leftover;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/hl_startup_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ec);
    }
};

void touch(const fs::path& p) { std::ofstream(p) << "old build"; }

// Only product_name is set, so tests can compare it to tell that this context reached the caller.
hl::config::AppContext small_context() {
    hl::config::AppContext ctx;
    ctx.identity.product_name = "hearthlog";
    return ctx;
}

// Leaves the process no address space for an 8 MiB stack, then starts the thread.
void build_without_room_for_the_stack() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    // The first field of statm is the process's total size in pages; for example, 50,000 pages at
    // 4096 bytes gives a limit of 204,800,000 + 2,097,152 bytes, which is too little for an 8 MiB
    // stack.
    statm >> pages;
    rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit lim{now + 2 * 1024 * 1024, now + 2 * 1024 * 1024};
    setrlimit(RLIMIT_AS, &lim);
    build_context_on_thread(small_context);
}

}  // namespace

TEST(Leftover, PathTakesTheExtensionExeOld) {
    struct Case {
        const char* exe;
        const char* leftover;
    } cases[] = {
        {"/opt/hl/hearthlog", "/opt/hl/hearthlog.exe.old"},
        {"/opt/hl/hearthlog.exe", "/opt/hl/hearthlog.exe.old"},
        {"/opt/hl.v2/hearthlog", "/opt/hl.v2/hearthlog.exe.old"},
        {"hearthlog", "hearthlog.exe.old"},
    };
    // An existing ".exe" is replaced rather than doubled, and the dot in "hl.v2" is not taken as
    // an extension.
    for (const auto& c : cases) EXPECT_EQ(leftover_path(c.exe), fs::path(c.leftover)) << c.exe;
}

TEST(Leftover, FileIsRemovedFolderStaysNothingIsCreated) {
    TempDir dir;
    const fs::path exe = dir.path / "hearthlog";
    touch(exe);

    touch(dir.path / "hearthlog.exe.old");
    remove_leftover(exe);
    EXPECT_FALSE(fs::exists(dir.path / "hearthlog.exe.old"));
    EXPECT_TRUE(fs::exists(exe));

    // No leftover: nothing happens, nothing appears.
    remove_leftover(exe);
    // The only entry left is the executable itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

    // A folder of that name, empty or not, stays.
    fs::create_directory(dir.path / "hearthlog.exe.old");
    remove_leftover(exe);
    EXPECT_TRUE(fs::is_directory(dir.path / "hearthlog.exe.old"));
    touch(dir.path / "hearthlog.exe.old" / "inside");
    remove_leftover(exe);
    EXPECT_TRUE(fs::exists(dir.path / "hearthlog.exe.old" / "inside"));

    // Unknown executable path: skipped.
    remove_leftover(std::nullopt);
    // Both nullopt and an empty path stand for an unknown executable, and neither may throw.
    remove_leftover(fs::path());
}

TEST(Leftover, RunningExecutableIsThisTest) {
    auto exe = hl::startup::running_executable();
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->filename(), "test_main");
}

TEST(StartupThread, BuildsOnAnEightMebibyteNamedThread) {
    size_t stack = 0;
    char name[32] = {};
    pthread_t caller = pthread_self();
    bool other_thread = false;
    auto ctx = build_context_on_thread([&] {
        pthread_attr_t attr;
        // This reads the stack size of the running thread; it is checked with GE because the size
        // may be rounded up.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
        return small_context();
    });
    EXPECT_EQ(ctx.identity.product_name, "hearthlog");
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, size_t{8} * 1024 * 1024);
    // Linux allows thread names of at most 15 characters, and "hl-ctx-create" has 13.
    EXPECT_STREQ(name, "hl-ctx-create");
}

TEST(StartupThreadDeathTest, ContextFailureEndsWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(build_context_on_thread([]() -> hl::config::AppContext { throw std::runtime_error("bad version"); }),
                testing::ExitedWithCode(101),
                "application context creation failed: bad version\n"
                "the generated application context failed during its creation\n");
}

TEST(StartupThreadDeathTest, ThreadThatCannotBeCreatedEndsWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(build_without_room_for_the_stack(), testing::ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: .+\n$");
}

TEST(AppMain, StepsRunInOrderAndTheLoopsEndIsExitZero) {
    TempDir dir;
    const fs::path exe = dir.path / "hearthlog";
    touch(exe);
    touch(dir.path / "hearthlog.exe.old");
    bool leftover_gone_when_building = false;
    std::string ran_with;

    hl::startup::Steps steps;
    steps.executable = exe;
    steps.build_context = [&] {
        // This is true only if the leftover was removed before build_context ran.
        leftover_gone_when_building = !fs::exists(dir.path / "hearthlog.exe.old");
        return small_context();
    };
    steps.run = [&](hl::config::AppContext ctx) -> hl::Result<void> {
        ran_with = ctx.identity.product_name;
        return {};
    };
    EXPECT_EQ(app_main(steps), 0);
    EXPECT_TRUE(leftover_gone_when_building);
    EXPECT_EQ(ran_with, "hearthlog");
}

TEST(AppMainDeathTest, FatalStopsEndWith101BeforeTheShell) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A step that fails and one that throws (a library's error) end alike.
    const std::vector<hl::startup::ContextBuilder> failing_builders = {
        []() -> hl::Result<hl::config::AppContext> { return hl::Err{"bad address"}; },
        []() -> hl::Result<hl::config::AppContext> { throw std::invalid_argument("bad address"); },
    };
    for (const auto& build : failing_builders) {
        hl::startup::Steps failing_context;
        failing_context.build_context = build;
        failing_context.run = [](hl::config::AppContext) -> hl::Result<void> {
            std::fprintf(stderr, "window shown\n");
            return {};
        };
        // The anchored regex fails if anything else reaches stderr, so a "window shown" line would
        // reveal that run was called after the builder failed.
        EXPECT_EXIT(app_main(failing_context), testing::ExitedWithCode(101),
                    "^application context creation failed: bad address\n"
                    "the generated application context failed during its creation\n$");
    }

    const std::vector<std::function<hl::Result<void>(hl::config::AppContext)>> failing_runs = {
        [](hl::config::AppContext) -> hl::Result<void> { return hl::Err{"cannot open the display"}; },
        [](hl::config::AppContext) -> hl::Result<void> { throw std::runtime_error("cannot open the display"); },
    };
    for (const auto& run : failing_runs) {
        hl::startup::Steps failing_shell;
        failing_shell.build_context = small_context;
        failing_shell.run = run;
        // A failed run has its own one-line message; the builder's second line does not appear.
        EXPECT_EXIT(app_main(failing_shell), testing::ExitedWithCode(101),
                    "^error while running the application: cannot open the display\n$");
    }
}
