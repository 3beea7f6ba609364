// The thread that runs the program's commands away from the window's loop:
// one call at a time, in the order the calls were queued, each answer handed
// back to the loop in that same order.
#pragma once

#include "bridge.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace hl {

class CommandWorker {
public:
    // Runs on the command thread; its answer goes to the call's `Done`.
    using Job = std::function<Answer(const std::atomic<bool>& closing)>;
    // Runs on the loop's thread, once, with the call's answer.
    using Done = std::function<void(const Answer&)>;
    // Called on the command thread: runs the function on the loop's thread later.
    using Post = std::function<void(std::function<void()>)>;

    explicit CommandWorker(Post post);
    ~CommandWorker();  // close(), then wait() with a short grace
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // Queues a call; `done` runs after the answers of every call queued before it.
    void submit(Job job, Done done);

    // The window is closing: queued calls are dropped, no answer is delivered
    // any more (the `Done`s are released here), and the running call's
    // `closing` flag is set so that a long wait can give up.
    void close();

    // Waits up to `grace` for the running call to end. True when the thread
    // has ended; false when it is still busy (it is then left to finish alone).
    bool wait(std::chrono::milliseconds grace);

    // Set by close(); given to every job.
    const std::atomic<bool>& closing() const { return shared_->closing; }

private:
    struct Shared {
        std::mutex mu;
        std::condition_variable wake;       // a job was queued, or closing
        std::condition_variable finished_cv;
        std::deque<Job> jobs;
        std::deque<Answer> answers;  // of the oldest calls not yet answered, in order
        bool drain_posted = false;
        bool finished = false;
        std::atomic<bool> closing{false};
        CommandWorker* owner = nullptr;  // read and cleared on the loop's thread only
    };

    static void run(const std::shared_ptr<Shared>& shared, const Post& post);
    static void drain(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    // One per queued call not yet answered, in the order queued; loop's thread only.
    std::deque<Done> done_;
    std::thread thread_;
};

}  // namespace hl
