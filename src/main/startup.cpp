/*
 * Runs the program's start in a fixed order: it removes a leftover ".exe.old" file beside the
 * executable, builds the application context on a thread of its own with a set stack size, and
 * then runs the application with that context. Each failure on the way prints a message and ends
 * the process at once with kFatalExitCode. This covers a thread that cannot be made, a context
 * that was not built, and an error result or exception from the run. A run that ends well returns
 * 0.
 */
#include "main/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

namespace hl::startup {

namespace {

// std::_Exit runs no destructors or atexit handlers, so standard error is flushed by hand first.
[[noreturn]] void fatal_stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
}

// The caller reads the context only after joining the thread.
struct ThreadWork {
    const ContextBuilder* build;
    std::optional<config::AppContext> context;
};

// Every exception is caught here and the context is left empty, which build_context_on_thread
// turns into a fatal stop.
void* context_thread_body(void* arg) {
    auto* work = static_cast<ThreadWork*>(arg);
    pthread_setname_np(pthread_self(), "hl-ctx-create");
    try {
        auto built = (*work->build)();
        if (built)
            work->context = built.release_value();
        else
            std::fprintf(stderr, "application context creation failed: %s\n", built.error().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "application context creation failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "application context creation failed: unknown error\n");
    }
    return nullptr;
}

}  // namespace

// Any read error means no path, and the leftover step is then skipped.
std::optional<std::filesystem::path> running_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

// The last extension is replaced, so "/opt/hl.bin" and "/opt/hl" both give "/opt/hl.exe.old".
std::filesystem::path leftover_path(const std::filesystem::path& executable) {
    std::filesystem::path p = executable;
    p.replace_extension("exe.old");
    return p;
}

void remove_leftover(const std::optional<std::filesystem::path>& executable) {
    if (!executable || executable->empty()) return;
    std::filesystem::path leftover = leftover_path(*executable);
    std::error_code ec;
    (void)std::filesystem::symlink_status(leftover, ec);
    // symlink_status does not follow links, so a dangling link still counts as present; an error
    // means nothing is there.
    if (ec) return;
    // unlink, not remove(): an empty folder of that name must stay.
    (void)::unlink(leftover.c_str());
}

config::AppContext build_context_on_thread(const ContextBuilder& build) {
    ThreadWork work{&build, std::nullopt};
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    pthread_t thread;
    if (rc == 0) {
        rc = pthread_attr_setstacksize(&attr, kStartupStackSize);
        if (rc == 0) rc = pthread_create(&thread, &attr, &context_thread_body, &work);
        pthread_attr_destroy(&attr);
    }
    // A failure in either the attributes or the creation stops here, so the join below only ever
    // sees a thread that was created.
    if (rc != 0) fatal_stop("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
    pthread_join(thread, nullptr);
    if (!work.context) fatal_stop("the generated application context failed during its creation");
    return std::move(*work.context);
}

int app_main(const Steps& steps) {
    remove_leftover(steps.executable);
    config::AppContext context = build_context_on_thread(steps.build_context);
    try {
        auto ran = steps.run(std::move(context));
        // An error result and a thrown exception end the same way.
        if (!ran) fatal_stop("error while running the application: " + ran.error());
    } catch (const std::exception& e) {
        fatal_stop(std::string("error while running the application: ") + e.what());
    } catch (...) {
        fatal_stop("error while running the application: unknown error");
    }
    return 0;
}

}  // namespace hl::startup
