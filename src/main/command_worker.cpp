#include "main/command_worker.hpp"

#include <exception>
#include <string>

namespace hl {

CommandWorker::Lane CommandWorker::lane_for(std::string_view command) { return lane_of(find_command(command)); }

CommandWorker::CommandWorker(Post post) : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    // The threads keep their own reference: they may outlive this object.
    for (int lane = 0; lane < kLanes; ++lane)
        threads_[lane] = std::thread([shared = shared_, lane, post] { run(shared, lane, post); });
}

CommandWorker::~CommandWorker() {
    close();
    wait(std::chrono::seconds(5));
}

void CommandWorker::submit(Job job, Done done, Lane lane) {
    const int i = static_cast<int>(lane);
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        if (shared_->closing) return;  // `done` is released unanswered
        shared_->lanes[i].jobs.push_back(std::move(job));
    }
    done_[i].push_back(std::move(done));
    shared_->lanes[i].wake.notify_one();
}

void CommandWorker::close() {
    std::deque<Job> dropped[kLanes];
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        shared_->closing = true;
        shared_->owner = nullptr;
        for (int i = 0; i < kLanes; ++i) {
            dropped[i].swap(shared_->lanes[i].jobs);
            shared_->lanes[i].answers.clear();
        }
    }
    for (auto& lane : shared_->lanes) lane.wake.notify_one();
    for (auto& done : done_) done.clear();
}

bool CommandWorker::wait(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    bool all_ended = true;
    for (int i = 0; i < kLanes; ++i) {
        if (!threads_[i].joinable()) continue;
        bool ended;
        {
            std::unique_lock<std::mutex> lock(shared_->mu);
            ended = shared_->finished_cv.wait_until(lock, until, [&] { return shared_->lanes[i].finished; });
        }
        if (ended) {
            threads_[i].join();
        } else {
            threads_[i].detach();
            all_ended = false;
        }
    }
    return all_ended;
}

void CommandWorker::run(const std::shared_ptr<Shared>& shared, int lane, const Post& post) {
    LaneState& state = shared->lanes[lane];
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->mu);
            state.wake.wait(lock, [&] { return shared->closing || !state.jobs.empty(); });
            if (shared->closing) break;
            job = std::move(state.jobs.front());
            state.jobs.pop_front();
        }
        Answer answer;
        try {
            answer = job(shared->closing);
        } catch (const std::exception& e) {
            answer = Answer::reject(std::string("command failed: ") + e.what());
        } catch (...) {
            answer = Answer::reject("command failed");
        }
        job = nullptr;  // what the job held is released on this thread
        bool post_drain = false;
        {
            std::lock_guard<std::mutex> lock(shared->mu);
            if (shared->closing) break;
            state.answers.push_back(std::move(answer));
            post_drain = !state.drain_posted;
            state.drain_posted = true;
        }
        if (post_drain) post([shared, lane] { drain(shared, lane); });
    }
    std::lock_guard<std::mutex> lock(shared->mu);
    state.finished = true;
    shared->finished_cv.notify_all();
}

// On the loop's thread: hands out every answer of the lane that has come,
// oldest first. A lane runs its calls one at a time in the order queued, so
// each answer belongs to the lane's oldest `Done` still waiting.
void CommandWorker::drain(const std::shared_ptr<Shared>& shared, int lane) {
    std::deque<Answer> ready;
    CommandWorker* owner;
    {
        std::lock_guard<std::mutex> lock(shared->mu);
        shared->lanes[lane].drain_posted = false;
        ready.swap(shared->lanes[lane].answers);
        owner = shared->owner;
    }
    if (!owner) return;
    auto& waiting = owner->done_[lane];
    for (const Answer& answer : ready) {
        if (waiting.empty()) return;
        Done done = std::move(waiting.front());
        waiting.pop_front();
        done(answer);
        // A `done` may close the worker; what is left is not delivered then.
        if (!shared->owner) return;
    }
}

}  // namespace hl
