// The command threads: one call at a time per lane (several at once on the
// verifications' lane), answers handed to the loop in the order the lane's
// calls came, and a close that drops what is left.
#include "main/command_worker.hpp"
#include "../support/posted_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using Loop = test_support::PostedLoop;

// A job that waits for its gate to open, records where it ran, and answers `text`.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return open; });
    }
};

}  // namespace

TEST(CommandWorker, OneAtATimeOffTheLoopAnsweredInOrder) {
    Loop loop;
    hl::CommandWorker worker(loop.post());
    Gate gate;
    std::atomic<int> running{0}, most{0};
    std::vector<std::string> answered;
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    std::mutex ran_mu;

    auto job = [&](std::string text, bool gated) {
        return [&, text, gated](const std::atomic<bool>&) {
            int now = ++running;
            most = std::max(most.load(), now);
            {
                std::lock_guard<std::mutex> lock(ran_mu);
                ran_on.push_back(std::this_thread::get_id());
            }
            if (gated) gate.wait();
            --running;
            return text == "refused" ? hl::Answer::reject(text) : hl::Answer::resolve(hl::json::quote(text));
        };
    };
    auto record = [&](const hl::Answer& a) { answered.push_back((a.ok ? "ok " : "err ") + a.json); };

    worker.submit(job("slow", true), record);
    for (int i = 0; i < 20; ++i) worker.submit(job("fast" + std::to_string(i), false), record);
    worker.submit(job("refused", false), record);

    // Nothing is answered while the first call is held, and the loop is free.
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> lock(loop.mu);
        EXPECT_TRUE(loop.posted.empty());
    }
    EXPECT_TRUE(answered.empty());
    gate.release();
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 22; })) << answered.size();

    EXPECT_EQ(answered.front(), "ok \"slow\"");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(answered[1 + i], "ok \"fast" + std::to_string(i) + "\"");
    EXPECT_EQ(answered.back(), "err \"refused\"");
    EXPECT_EQ(most.load(), 1);
    for (auto id : ran_on) EXPECT_NE(id, loop_thread);
}

// The update check has a thread of its own: while it is held, the other
// commands run and are answered in their order; closing reaches both.
TEST(CommandWorker, TheUpdateCheckRunsApart) {
    using Lane = hl::CommandWorker::Lane;
    EXPECT_EQ(hl::lane_of(hl::find_command("check_and_update")), Lane::update);
    for (const char* name : {"sign_integrity_payload", "export_case_pdf", "Check_and_update", "Verify_integrity_payload"})
        EXPECT_EQ(hl::lane_of(hl::find_command(name)), Lane::commands) << name;

    Loop loop;
    hl::CommandWorker worker(loop.post());
    Gate gate;
    std::atomic<bool> second_started{false}, saw_closing{false};
    std::vector<std::string> answered;
    auto record = [&](const hl::Answer& a) { answered.push_back(a.json); };
    worker.submit([&](const std::atomic<bool>&) { gate.wait(); return hl::Answer::resolve("\"update 1\""); }, record,
                  Lane::update);
    worker.submit(
        [&](const std::atomic<bool>& closing) {
            second_started = true;
            while (!closing) std::this_thread::sleep_for(1ms);
            saw_closing = true;
            return hl::Answer::resolve("\"update 2\"");
        },
        record, Lane::update);
    for (int i = 0; i < 5; ++i)
        worker.submit([i](const std::atomic<bool>&) { return hl::Answer::resolve(std::to_string(i)); }, record);
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 5; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    gate.release();
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 6; }));
    EXPECT_EQ(answered.back(), "\"update 1\"");
    while (!second_started) std::this_thread::sleep_for(1ms);  // running, not only queued
    worker.close();
    EXPECT_TRUE(worker.wait(2s));
    EXPECT_TRUE(saw_closing);
    EXPECT_EQ(answered.size(), 6u);
}

TEST(CommandWorker, AThrowingCommandIsAnsweredAndTheNextOneRuns) {
    Loop loop;
    hl::CommandWorker worker(loop.post());
    std::vector<std::string> answered;
    worker.submit([](const std::atomic<bool>&) -> hl::Answer { throw std::runtime_error("disk gone"); },
                  [&](const hl::Answer& a) { answered.push_back(a.json); });
    worker.submit([](const std::atomic<bool>&) { return hl::Answer::resolve("1"); },
                  [&](const hl::Answer& a) { answered.push_back(a.json); });
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered[0], "\"command failed: disk gone\"");
    EXPECT_EQ(answered[1], "1");
}

TEST(CommandWorker, CloseDropsQueuedCallsAndTellsTheRunningOne) {
    Loop loop;
    hl::CommandWorker worker(loop.post());
    std::atomic<bool> started{false}, saw_closing{false};
    std::atomic<int> later_runs{0};
    int answers = 0, released = 0;
    auto holder = [&] { return std::shared_ptr<int>(new int(0), [&](int* p) { ++released; delete p; }); };
    worker.submit(
        [&](const std::atomic<bool>& closing) {
            started = true;
            while (!closing) std::this_thread::sleep_for(1ms);
            saw_closing = true;
            return hl::Answer::resolve("null");
        },
        [&, c = holder()](const hl::Answer&) { ++answers; });
    for (int i = 0; i < 3; ++i)
        worker.submit([&](const std::atomic<bool>&) { ++later_runs; return hl::Answer::resolve("null"); },
                      [&, c = holder()](const hl::Answer&) { ++answers; });
    while (!started) std::this_thread::sleep_for(1ms);

    worker.close();
    EXPECT_EQ(released, 4);  // every answer's holder let go, on this thread
    EXPECT_TRUE(worker.wait(2s));
    EXPECT_TRUE(saw_closing);
    EXPECT_EQ(later_runs.load(), 0);
    loop.pump_until([] { return false; }, 100ms);  // whatever was posted delivers nothing
    EXPECT_EQ(answers, 0);

    // After the close a call is neither run nor answered.
    worker.submit([&](const std::atomic<bool>&) { ++later_runs; return hl::Answer::resolve("null"); },
                  [&](const hl::Answer&) { ++answers; });
    EXPECT_EQ(later_runs.load(), 0);
    EXPECT_EQ(answers, 0);
}

TEST(CommandWorker, ACallThatDoesNotEndIsLeftBehind) {
    Loop loop;
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<Gate>();
    {
        hl::CommandWorker worker(loop.post());
        worker.submit(
            [gate, started](const std::atomic<bool>&) {
                started->release();
                gate->wait();
                return hl::Answer::resolve("null");
            },
            [](const hl::Answer&) {});
        started->wait();  // running, not only queued: close() would drop a queued call
        worker.close();
        EXPECT_FALSE(worker.wait(100ms));
    }
    gate->release();  // the left thread ends by itself, touching nothing that is gone
    std::this_thread::sleep_for(50ms);
}

// The verifications run on several threads at once; their answers still go
// out in the order the calls came, a call that ends early waiting for the
// ones before it. The other lanes go on meanwhile, and a close reaches them all.
TEST(CommandWorker, VerificationsRunSideBySideAndAreAnsweredInOrder) {
    using Lane = hl::CommandWorker::Lane;
    EXPECT_EQ(hl::lane_of(hl::find_command("verify_integrity_payload")), Lane::verify);
    const int threads = hl::CommandWorker::threads_of(Lane::verify);
    EXPECT_GE(threads, 2);
    EXPECT_LE(threads, 8);
    EXPECT_EQ(hl::CommandWorker::threads_of(Lane::commands), 1);
    EXPECT_EQ(hl::CommandWorker::threads_of(Lane::update), 1);

    Loop loop;
    hl::CommandWorker worker(loop.post());
    Gate first;
    std::atomic<int> running{0}, most{0}, ended{0};
    std::vector<std::string> answered;
    auto record = [&](const hl::Answer& a) { answered.push_back(a.json); };
    // The first call is held until every other one of the lane has ended.
    const int calls = 200;
    for (int i = 0; i < calls; ++i) {
        worker.submit(
            [&, i](const std::atomic<bool>&) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                if (i == 0) first.wait();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
                ++ended;
                return hl::Answer::resolve(std::to_string(i));
            },
            record, Lane::verify);
    }
    worker.submit([](const std::atomic<bool>&) { return hl::Answer::resolve("\"command\""); }, record);
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 1; }));
    EXPECT_EQ(answered.front(), "\"command\"");  // not held behind the verifications
    while (ended.load() < calls - 1) std::this_thread::sleep_for(1ms);
    loop.pump_until([] { return false; }, 50ms);
    EXPECT_EQ(answered.size(), 1u);  // the others wait for the first
    first.release();
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == calls + 1; })) << answered.size();
    for (int i = 0; i < calls; ++i) EXPECT_EQ(answered[1 + i], std::to_string(i));
    EXPECT_GE(most.load(), 2);
    EXPECT_LE(most.load(), threads);

    // Closing drops what is queued and ends every thread.
    Gate hold;
    std::atomic<int> later{0};
    for (int i = 0; i < 50; ++i)
        worker.submit(
            [&](const std::atomic<bool>&) {
                ++later;
                hold.wait();
                return hl::Answer::resolve("null");
            },
            record, Lane::verify);
    while (later.load() < threads) std::this_thread::sleep_for(1ms);
    worker.close();
    hold.release();
    EXPECT_TRUE(worker.wait(2s));
    EXPECT_EQ(later.load(), threads);
    loop.pump_until([] { return false; }, 50ms);
    EXPECT_EQ(answered.size(), static_cast<size_t>(calls + 1));
}
