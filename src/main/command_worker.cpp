#include "command_worker.hpp"

#include <exception>
#include <string>

namespace hl {

CommandWorker::CommandWorker(Post post) : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    // The thread keeps its own reference: it may outlive this object.
    thread_ = std::thread([shared = shared_, post = std::move(post)] { run(shared, post); });
}

CommandWorker::~CommandWorker() {
    close();
    wait(std::chrono::seconds(5));
}

void CommandWorker::submit(Job job, Done done) {
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        if (shared_->closing) return;  // `done` is released unanswered
        shared_->jobs.push_back(std::move(job));
    }
    done_.push_back(std::move(done));
    shared_->wake.notify_one();
}

void CommandWorker::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        shared_->closing = true;
        shared_->owner = nullptr;
        dropped.swap(shared_->jobs);
        shared_->answers.clear();
    }
    shared_->wake.notify_one();
    done_.clear();
}

bool CommandWorker::wait(std::chrono::milliseconds grace) {
    if (!thread_.joinable()) return true;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(shared_->mu);
        ended = shared_->finished_cv.wait_for(lock, grace, [&] { return shared_->finished; });
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
    return ended;
}

void CommandWorker::run(const std::shared_ptr<Shared>& shared, const Post& post) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->mu);
            shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
            if (shared->closing) break;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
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
            shared->answers.push_back(std::move(answer));
            post_drain = !shared->drain_posted;
            shared->drain_posted = true;
        }
        if (post_drain) post([shared] { drain(shared); });
    }
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->finished = true;
    shared->finished_cv.notify_all();
}

// On the loop's thread: hands out every answer that has come, oldest first.
// Calls run one at a time in the order queued, so each answer belongs to the
// oldest `Done` still waiting.
void CommandWorker::drain(const std::shared_ptr<Shared>& shared) {
    std::deque<Answer> ready;
    CommandWorker* owner;
    {
        std::lock_guard<std::mutex> lock(shared->mu);
        shared->drain_posted = false;
        ready.swap(shared->answers);
        owner = shared->owner;
    }
    if (!owner) return;
    for (const Answer& answer : ready) {
        if (owner->done_.empty()) return;
        Done done = std::move(owner->done_.front());
        owner->done_.pop_front();
        done(answer);
        // A `done` may close the worker; what is left is not delivered then.
        if (!shared->owner) return;
    }
}

}  // namespace hl
