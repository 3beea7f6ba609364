/*
 * Runs queued jobs on per-lane threads and hands their answers to the loop's thread in the order
 * submitted. submit queues the job under the shared mutex and keeps its Done on the loop's side. A
 * lane thread takes the job, numbers it and reserves an answer slot, fills the slot when the job
 * returns, and posts drain once the oldest slot is filled. drain pops filled slots from the front
 * and pairs each with the oldest waiting Done. close clears the owner link so later drains deliver
 * nothing, and wait joins or detaches the threads.
 */
#include "main/command_worker.hpp"

#include <algorithm>
#include <exception>
#include <string>

namespace hl {

int CommandWorker::threads_of(Lane lane) {
    if (lane != Lane::verify) return 1;
    // For example, 16 cores give 8, 4 give 4, and 1 or an unknown count of 0 give 2.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8);
}

CommandWorker::CommandWorker(Post post) : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    // The threads keep their own reference: they may outlive this object.
    for (int lane = 0; lane < kLanes; ++lane) {
        const int n = threads_of(static_cast<Lane>(lane));
        // The count is set before any thread starts, so wait never sees zero while a thread has
        // yet to run.
        shared_->lanes[lane].running = n;
        for (int i = 0; i < n; ++i)
            threads_[lane].emplace_back([shared = shared_, lane, post] { run(shared, lane, post); });
    }
}

CommandWorker::~CommandWorker() {
    // close comes first because idle threads wake only on a job or on closing; without it wait
    // would run out its grace.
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
    // done_ is touched without the lock: only the loop's thread uses it, and drain runs there too,
    // so it cannot slip between these lines.
    done_[i].push_back(std::move(done));
    shared_->lanes[i].wake.notify_one();
}

void CommandWorker::close() {
    // The dropped jobs are destroyed at the end of this function, after the lock is released, so
    // what they hold is freed outside the mutex.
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
    for (auto& lane : shared_->lanes) lane.wake.notify_all();
    for (auto& done : done_) done.clear();
}

bool CommandWorker::wait(std::chrono::milliseconds grace) {
    // One deadline serves every lane, so the whole wait lasts at most `grace`.
    const auto until = std::chrono::steady_clock::now() + grace;
    bool all_ended = true;
    for (int i = 0; i < kLanes; ++i) {
        if (threads_[i].empty()) continue;
        bool ended;
        {
            std::unique_lock<std::mutex> lock(shared_->mu);
            ended = shared_->finished_cv.wait_until(lock, until, [&] { return shared_->lanes[i].running == 0; });
        }
        for (auto& t : threads_[i]) {
            // A detached thread keeps Shared alive through its own shared_ptr copy.
            if (ended)
                t.join();
            else
                t.detach();
        }
        threads_[i].clear();
        all_ended = all_ended && ended;
    }
    return all_ended;
}

void CommandWorker::run(const std::shared_ptr<Shared>& shared, int lane, const Post& post) {
    LaneState& state = shared->lanes[lane];
    for (;;) {
        Job job;
        std::uint64_t call;
        {
            std::unique_lock<std::mutex> lock(shared->mu);
            state.wake.wait(lock, [&] { return shared->closing || !state.jobs.empty(); });
            if (shared->closing) break;
            job = std::move(state.jobs.front());
            state.jobs.pop_front();
            // Call numbers count up from 0 per lane, and a call's slot is call - first_slot. For
            // example, with first_slot 5 and slots for calls 5, 6 and 7, call 7 writes answers[2].
            call = state.started++;
            state.answers.emplace_back();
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
            // After close the answer is discarded before its slot is indexed, since close emptied
            // the slots.
            if (shared->closing) break;
            state.answers[call - state.first_slot] = std::move(answer);
            // Handed out once the oldest call has its answer.
            post_drain = state.answers.front().has_value() && !state.drain_posted;
            // At most one drain is pending per lane. drain clears the flag under the lock before
            // taking answers, so a later answer posts a new drain.
            state.drain_posted = state.drain_posted || post_drain;
        }
        if (post_drain) post([shared, lane] { drain(shared, lane); });
    }
    std::lock_guard<std::mutex> lock(shared->mu);
    // wait's predicate reads running under the same mutex, so the notify cannot be missed.
    --state.running;
    shared->finished_cv.notify_all();
}

// On the loop's thread: hands out the lane's answers that have come, oldest
// first, up to the first call still running. Each belongs to the lane's
// oldest `Done` still waiting.
void CommandWorker::drain(const std::shared_ptr<Shared>& shared, int lane) {
    std::deque<Answer> ready;
    CommandWorker* owner;
    {
        std::lock_guard<std::mutex> lock(shared->mu);
        LaneState& state = shared->lanes[lane];
        state.drain_posted = false;
        while (!state.answers.empty() && state.answers.front().has_value()) {
            ready.push_back(std::move(*state.answers.front()));
            state.answers.pop_front();
            ++state.first_slot;
        }
        // owner is read under the lock; close clears it, and then nothing is delivered.
        owner = shared->owner;
    }
    if (!owner) return;
    auto& waiting = owner->done_[lane];
    for (const Answer& answer : ready) {
        if (waiting.empty()) return;
        Done done = std::move(waiting.front());
        waiting.pop_front();
        // The Done runs outside the mutex, so it may submit again or close the worker.
        done(answer);
        // A `done` may close the worker; what is left is not delivered then.
        if (!shared->owner) return;
    }
}

}  // namespace hl
