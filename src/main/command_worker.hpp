// The threads that run the program's commands away from the window's loop.
// Each lane runs the calls queued on it in that order and hands their answers
// back to the loop in the same order. The commands' lane and the update
// check's have one thread each, so their calls run one at a time; the update
// check has a lane to itself, so that a slow download never holds the other
// commands. The verifications' lane has several threads, so that many
// signatures are checked at once.
#pragma once

#include "main/call.hpp"
#include "main/commands.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace hl {

class CommandWorker {
public:
    // Runs on a command thread; its answer goes to the call's `Done`.
    using Job = std::function<Answer(const std::atomic<bool>& closing)>;
    // Runs on the loop's thread, once, with the call's answer.
    using Done = std::function<void(const Answer&)>;
    // Called on a command thread: runs the function on the loop's thread later.
    using Post = std::function<void(std::function<void()>)>;

    using Lane = hl::Lane;
    static constexpr int kLanes = 3;

    // How many threads run the lane's calls: one, or for the verifications
    // one per core, at least two and at most eight.
    static int threads_of(Lane lane);

    explicit CommandWorker(Post post);
    ~CommandWorker();  // close(), then wait() with a short grace
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // Queues a call on `lane`; `done` runs after the answers of every call
    // queued on that lane before it.
    void submit(Job job, Done done, Lane lane = Lane::commands);

    // The window is closing: queued calls are dropped, no answer is delivered
    // any more (the `Done`s are released here), and the running calls'
    // `closing` flag is set so that a long wait can give up.
    void close();

    // Waits up to `grace` for the running calls to end. True when every
    // thread has ended; false when one is still busy (it is then left to
    // finish alone).
    bool wait(std::chrono::milliseconds grace);

    // Set by close(); given to every job.
    const std::atomic<bool>& closing() const { return shared_->closing; }

private:
    struct LaneState {
        std::condition_variable wake;  // a job was queued, or closing
        std::deque<Job> jobs;          // queued, not started
        // One slot per started call not yet handed out, in the order queued;
        // filled when the call has its answer.
        std::deque<std::optional<Answer>> answers;
        std::uint64_t first_slot = 0;  // the call number of answers.front()
        std::uint64_t started = 0;     // how many calls a thread has taken
        bool drain_posted = false;
        int running = 0;               // threads not ended
    };
    struct Shared {
        std::mutex mu;
        std::condition_variable finished_cv;
        LaneState lanes[kLanes];
        std::atomic<bool> closing{false};
        CommandWorker* owner = nullptr;  // read and cleared on the loop's thread only
    };

    static void run(const std::shared_ptr<Shared>& shared, int lane, const Post& post);
    static void drain(const std::shared_ptr<Shared>& shared, int lane);

    std::shared_ptr<Shared> shared_;
    // Per lane, one per queued call not yet answered, in the order queued; loop's thread only.
    std::deque<Done> done_[kLanes];
    std::vector<std::thread> threads_[kLanes];
};

}  // namespace hl
