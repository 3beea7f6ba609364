// The lock that keeps a second program off a profile: busy while another
// process holds it, free again however that process ended, and waited for
// while its holder says it is closing.
#include "main/instance_lock.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using hl::InstanceLock;
using hl::LockState;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hl_lock_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/data/co.hearthlog.app/instance.lock";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Forks a process that takes the lock, says closing when asked, tells
    // the parent through a pipe and exits `exit_after_ms` later.
    pid_t holder(bool closing, int exit_after_ms) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            InstanceLock lock = InstanceLock::take(path_, 0ms);
            if (lock.state() != LockState::Held) ::_exit(3);
            if (closing) lock.say_closing();
            char ok = 'k';
            (void)::write(fds[1], &ok, 1);
            ::usleep(exit_after_ms * 1000);
            ::_exit(0);
        }
        ::close(fds[1]);
        char got = 0;
        EXPECT_EQ(::read(fds[0], &got, 1), 1) << "the holder did not take the lock";
        ::close(fds[0]);
        return pid;
    }

    static int reap(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(InstanceLockTest, SecondTakerFindsItBusyAtOnceAndTheFolderIsPrivate) {
    InstanceLock first = InstanceLock::take(path_, 0ms);
    ASSERT_EQ(first.state(), LockState::Held) << first.error();
    auto perms = std::filesystem::status(std::filesystem::path(path_).parent_path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // A holder that is not closing is not waited for, whatever the bound.
    auto start = std::chrono::steady_clock::now();
    InstanceLock second = InstanceLock::take(path_, 5s);
    EXPECT_EQ(second.state(), LockState::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(InstanceLockTest, FreeAgainWhenTheHolderIsKilled) {
    pid_t pid = holder(false, 60 * 1000);
    EXPECT_EQ(InstanceLock::take(path_, 0ms).state(), LockState::Busy);
    ::kill(pid, SIGKILL);
    int status = reap(pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(InstanceLock::take(path_, 0ms).state(), LockState::Held);
}

TEST_F(InstanceLockTest, AClosingHolderIsWaitedForWithinTheBound) {
    pid_t pid = holder(true, 300);
    InstanceLock next = InstanceLock::take(path_, 10s);
    EXPECT_EQ(next.state(), LockState::Held);
    EXPECT_EQ(reap(pid), 0);
    // What the last holder said is gone: a later start does not wait for this one.
    std::ifstream in(path_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
}

TEST_F(InstanceLockTest, AClosingHolderThatOutlastsTheBoundLeavesItBusy) {
    pid_t pid = holder(true, 3000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InstanceLock::take(path_, 200ms).state(), LockState::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ::kill(pid, SIGKILL);
    reap(pid);
}

TEST_F(InstanceLockTest, NoFolderToLockInIsUnusableWithTheReason) {
    std::ofstream(dir_ + "/file") << "x";
    InstanceLock lock = InstanceLock::take(dir_ + "/file/co.hearthlog.app/instance.lock", 0ms);
    EXPECT_EQ(lock.state(), LockState::Unusable);
    EXPECT_NE(lock.error().find("cannot create"), std::string::npos) << lock.error();
}

}  // namespace
