#pragma once
// A test body run in a child process of its own, with a bound on its time: what it
// installs (signal routes, handlers), the signals it takes and the deaths they cause do not
// touch the test runner.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace velmor::testing {

struct ChildEnd {
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool stuck = false;  // still running when its time was up, and killed
    int stopped = 0;     // the signal that stopped it (then killed), with a bound
};

// Runs the body in a child; its return value is the exit code. `started`, when
// given, runs in the parent once the child has called ready().
class Child {
public:
    // A child that has not ended this many seconds after it started is stuck:
    // it is killed (SIGKILL) and its end says so. The bound is generous; what
    // counts is that the child ends, not how fast. A child that stops within
    // the bound is killed there too, and its end gives the stopping signal.
    Child& within(int seconds) {
        seconds_ = seconds;
        return *this;
    }
    ChildEnd run(const std::function<int(Child&)>& body,
                 const std::function<void(pid_t)>& started = nullptr) {
        EXPECT_EQ(::pipe2(sync_, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(sync_[0]);
            ::_exit(body(*this));
        }
        ::close(sync_[1]);
        if (started) {
            char byte;
            while (::read(sync_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            started(pid);
        }
        ::close(sync_[0]);
        ChildEnd end;
        int status = 0;
        const timespec step{0, 10 * 1000 * 1000};
        for (int steps = 0; seconds_ > 0; ++steps) {
            const pid_t changed = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
            if (changed == pid && WIFSTOPPED(status)) end.stopped = WSTOPSIG(status);
            if (changed != 0 && end.stopped == 0) break;
            if (end.stopped != 0 || steps == seconds_ * 100) {
                end.stuck = end.stopped == 0;
                ::kill(pid, SIGKILL);
                break;
            }
            ::nanosleep(&step, nullptr);
        }
        if (seconds_ == 0 || end.stuck || end.stopped != 0) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        end.exited = WIFEXITED(status);
        if (end.exited) end.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
        return end;
    }
    void ready() {
        const char byte = 1;
        (void)::write(sync_[1], &byte, 1);
    }

private:
    int sync_[2] = {-1, -1};
    int seconds_ = 0;
};

}  // namespace velmor::testing
