// Stands in for the window's loop in tests of the command lanes: what the
// lanes post is queued, and runs on the test's thread in pump_until().
#pragma once

#include "main/command_worker.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace test_support {

struct PostedLoop {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> posted;

    hl::CommandWorker::Post post() {
        return [this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mu);
            posted.push_back(std::move(fn));
            cv.notify_all();
        };
    }
    // Runs what was posted until `done` holds; false once `limit` has passed
    // (by default an upper bound for a slow, busy machine).
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mu);
                if (!cv.wait_until(lock, until, [&] { return !posted.empty(); })) return false;
                fn = std::move(posted.front());
                posted.pop_front();
            }
            fn();
        }
        return true;
    }
};

}  // namespace test_support
