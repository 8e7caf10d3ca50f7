// The signal handlers and the crash path. Each case runs in a child process: the
// handlers, the interruption that they note and the deaths they cause must not
// touch the test runner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "linux/LinuxSystem.h"
#include "linux/PosixStreams.h"
#include "linux/Signals.h"
#include "linux/TerminalDisplay.h"
#include "linux/TerminalMode.h"
#include "linux/WriteAll.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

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

TEST(Signals, NoteTheFirstInterruptionAndKeepTheProcessAlive) {
    const ChildEnd end = Child().run([](Child&) {
        installSignalHandlers();
        if (interruptSignal() != 0) return 1;
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ::raise(SIGHUP);
        if (interruptSignal() != SIGTERM) return 2;
        LinuxSystem system;
        if (system.interruptingSignal() != SIGTERM) return 3;
        return 0;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "1: noted too early, 2: not the first, 3: system";
}

TEST(Signals, LeaveAnIgnoredSignalIgnored) {
    const ChildEnd end = Child().run([](Child&) {
        ::signal(SIGHUP, SIG_IGN);
        installSignalHandlers();
        ::raise(SIGHUP);
        if (interruptSignal() != 0) return 1;
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        return now.sa_handler == SIG_IGN ? 0 : 2;
    });
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
}

TEST(Signals, NoteAResizeOnce) {
    const ChildEnd end = Child().run([](Child&) {
        installSignalHandlers();
        if (takeResize()) return 1;
        ::raise(SIGWINCH);
        if (!takeResize()) return 2;
        if (takeResize()) return 3;
        return 0;
    });
    EXPECT_EQ(end.code, 0);
}

TEST(Signals, IgnoreABrokenPipeAndAFileSizeLimit) {
    const ChildEnd end = Child().run([](Child&) {
        installSignalHandlers();
        ::raise(SIGPIPE);
        ::raise(SIGXFSZ);
        return 0;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
}

TEST(Signals, GiveEveryDispositionBack) {
    const ChildEnd end = Child().run([](Child&) {
        installSignalHandlers();
        restoreSignalHandlers();
        ::raise(SIGTERM);  // the default again: this ends the child
        return 0;
    });
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGTERM);
}

TEST(Signals, AnInterruptionEndsAWaitingRead) {
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // the write end stays open: the read would wait
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const ChildEnd end = Child().run(
        [&](Child& child) {
            installSignalHandlers();
            PosixStreams streams(input[0], output[1], StreamCalls::system());
            child.ready();
            return streams.readInputByte() == StandardStreams::kInterrupted ? 0 : 1;
        },
        [](pid_t pid) { ::kill(pid, SIGTERM); });
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0);
}

// A write that waits for room ends when an interruption arrives, and one made
// after it takes only what fits: nothing after an interruption can block on a
// reader that stalls. The descriptor keeps its flags. Each child has three
// seconds (SIGALRM) before it counts as blocked.
TEST(Signals, AnInterruptionEndsAWriteThatWaits) {
    enum class When { duringTheWait, before };
    enum class Into { fullPipe, emptyPipe, file };
    struct Case {
        const char* label;
        When when;
        Into into;
        std::size_t asked;
        std::size_t taken;  // what the descriptor takes
        bool interrupted;
    };
    const Case kCases[] = {
        {"the signal while the write waits", When::duringTheWait, Into::fullPipe, 100, 0, true},
        {"the signal before, room for part", When::before, Into::emptyPipe, 100000, 65536, true},
        {"the signal before, a file takes all", When::before, Into::file, 100000, 100000, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(pipeFds[1], F_SETPIPE_SZ, 65536), 65536);
        if (c.into == Into::fullPipe) {
            ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (::write(pipeFds[1], block.data(), block.size()) > 0) {
            }
            ::fcntl(pipeFds[1], F_SETFL, 0);
        }
        char fileName[] = "/tmp/velmor-write-XXXXXX";
        const int file = ::mkstemp(fileName);
        ASSERT_GE(file, 0);
        ::unlink(fileName);
        const int target = c.into == Into::file ? file : pipeFds[1];
        const ChildEnd end = Child().run(
            [&](Child& child) {
                ::alarm(3);
                installSignalHandlers();
                if (c.when == When::before) ::raise(SIGTERM);
                child.ready();
                const std::string bytes(c.asked, 'y');
                const Written written = writeAll(target, bytes.data(), bytes.size());
                if (written.count != c.taken) return 1;
                if (written.interrupted != c.interrupted) return 2;
                if ((::fcntl(target, F_GETFL) & O_NONBLOCK) != 0) return 3;
                return 0;
            },
            [&](pid_t pid) {
                if (c.when != When::duringTheWait) return;
                ::usleep(100000);  // the child is in its write by then
                ::kill(pid, SIGTERM);
            });
        for (int fd : {pipeFds[0], pipeFds[1], file}) ::close(fd);
        EXPECT_TRUE(end.exited) << "killed by signal " << end.signal << " (14: still waiting)";
        EXPECT_EQ(end.code, 0) << "1: bytes taken, 2: interrupted, 3: left non-blocking";
    }
}

// Reads what the pipe holds, without waiting.
std::string drain(int reader) {
    std::string all;
    char buffer[4096];
    pollfd ready{reader, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
}

// A terminal write whose wait an interruption ended leaves a terminal that is
// not drained, not one that has gone away: what the end sends after it (the
// release of the scroll region and the cursor) is still offered, without a
// wait, and reaches the terminal once it has caught up.
TEST(Signals, TheReleaseStillReachesATerminalWhoseWriteAnInterruptionCut) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipeFds[1], F_SETPIPE_SZ, 65536), 65536);
    const auto fill = [&] {
        ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(pipeFds[1], block.data(), block.size()) > 0) {
        }
        ::fcntl(pipeFds[1], F_SETFL, 0);
    };
    fill();
    const std::string release = "\x1b[r\x1b[?25h";
    const ChildEnd end = Child().within(10).run(
        [&](Child& child) {
            installSignalHandlers();
            FdSink sink(pipeFds[1]);
            child.ready();
            sink.write(std::string(100, 'f'));  // waits: the terminal takes nothing
            if (interruptSignal() != SIGTERM) return 1;
            drain(pipeFds[0]);  // the terminal catches up
            sink.write(release);
            if (sink.gone()) return 2;
            if (drain(pipeFds[0]) != release) return 3;
            fill();
            sink.write(release);  // no room: dropped, and no wait
            return sink.gone() ? 2 : 0;
        },
        [](pid_t pid) {
            ::usleep(100000);  // the child is in its write by then
            ::kill(pid, SIGTERM);
        });
    for (int fd : pipeFds) ::close(fd);
    EXPECT_FALSE(end.stuck) << "a write waited after the interruption";
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "1: not interrupted, 2: taken for gone, 3: the release lost";
}

// The interruption that arrives after the last look at it and before the call:
// the calls here raise it themselves right before they read or write, on a pipe
// that has nothing to give or no room. The call returns at once instead of
// waiting for ever.
class SignalJustBefore : public StreamCalls {
public:
    ssize_t read(int fd, void* buffer, std::size_t count) override {
        ::raise(SIGTERM);
        return StreamCalls::read(fd, buffer, count);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        ::raise(SIGTERM);
        return StreamCalls::write(fd, buffer, count);
    }
};

TEST(Signals, AnInterruptionJustBeforeAReadOrWriteEndsIt) {
    enum class Call { read, write };
    struct Case {
        const char* label;
        Call call;
    };
    const Case kCases[] = {
        {"a read of a pipe with nothing in it", Call::read},
        {"a write to a full pipe", Call::write},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // the write end stays open
        ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
        const std::string block(4096, 'x');
        while (::write(output[1], block.data(), block.size()) > 0) {
        }
        ::fcntl(output[1], F_SETFL, 0);
        const ChildEnd end = Child().run([&](Child&) {
            ::alarm(3);
            installSignalHandlers();
            SignalJustBefore calls;
            PosixStreams streams(input[0], output[1], calls);
            if (c.call == Call::read)
                return streams.readInputByte() == StandardStreams::kInterrupted ? 0 : 1;
            streams.writeOutput("more");
            streams.flushOutput();
            return (::fcntl(output[1], F_GETFL) & O_NONBLOCK) == 0 ? 0 : 2;
        });
        for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
        EXPECT_TRUE(end.exited) << "killed by signal " << end.signal << " (14: still waiting)";
        EXPECT_EQ(end.code, 0) << "1: not interrupted, 2: left non-blocking";
    }
}

using testing::PseudoTerminal;

TEST(CrashPath, RestoresTheTerminalThenDiesOfTheSignal) {
    // Every signal whose default action ends the process: the faults, and the
    // signals another process may send.
    const int kEnding[] = {SIGSEGV, SIGBUS,  SIGABRT,   SIGILL,    SIGFPE,       SIGQUIT, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGXCPU,   SIGVTALRM, SIGPROF,      SIGSYS,  SIGTRAP,
                           SIGPWR,  SIGIO,   SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
    for (int crash : kEnding) {
        SCOPED_TRACE(::strsignal(crash));
        PseudoTerminal pty;
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().run([&](Child&) {
            installSignalHandlers();
            TerminalMode mode(pty.terminal, TerminalModeKind::rawKeyboard, "<display>");
            if (!mode.active()) return 1;
            ::raise(crash);
            return 2;
        });
        EXPECT_FALSE(end.exited) << "exit code " << end.code;
        EXPECT_EQ(end.signal, crash);
        EXPECT_EQ(pty.output(std::chrono::milliseconds(100)), "<display>")
            << "the crash path's bytes alone";
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line mode are back";
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

// Fills a terminal until it takes nothing more: its master side is never read.
// The kernel moves what was written on to the master side a moment later, which
// makes room again; the terminal is full once a write after a pause takes nothing.
void fillUp(int terminal) {
    const int flags = ::fcntl(terminal, F_GETFL);
    ::fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    const timespec pause{0, 50 * 1000 * 1000};
    for (int round = 0; round < 50; ++round) {
        bool took = false;
        while (::write(terminal, block.data(), block.size()) > 0) took = true;
        if (!took && round > 0) break;
        ::nanosleep(&pause, nullptr);
    }
    ::fcntl(terminal, F_SETFL, flags);
}

// A terminal that takes nothing (its output stopped by XOFF, or its master side
// never read and full) must not hold a process that crashes or stops: the
// handler gives the terminal what it takes at once, its modes back all the same,
// and the process dies or stops by the signal. The descriptor keeps its flags.
TEST(CrashPath, ATerminalThatTakesNothingHoldsNeitherTheDeathNorTheStop) {
    enum class Stall { outputStopped, full };
    struct Case {
        const char* label;
        Stall stall;
        int signal;
        bool stops;
    };
    const Case kCases[] = {
        {"SIGQUIT, the output stopped", Stall::outputStopped, SIGQUIT, false},
        {"SIGSEGV, the master side full", Stall::full, SIGSEGV, false},
        {"SIGTSTP, the output stopped", Stall::outputStopped, SIGTSTP, true},
        {"SIGTSTP, the master side full", Stall::full, SIGTSTP, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        PseudoTerminal pty;
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().within(10).run([&](Child&) {
            // A group of its own, with the test in another group of the session:
            // not orphaned, so a stop stops it.
            ::setpgid(0, 0);
            installSignalHandlers();
            TerminalMode mode(pty.terminal, TerminalModeKind::rawKeyboard, "<display>");
            if (!mode.active()) return 1;
            if (c.stall == Stall::outputStopped) {
                if (::tcflow(pty.terminal, TCOOFF) != 0) return 3;
            } else {
                fillUp(pty.terminal);
            }
            ::raise(c.signal);
            return 2;
        });
        EXPECT_FALSE(end.stuck) << "still in the handler after 10 s";
        if (c.stops) {
            EXPECT_EQ(end.stopped, c.signal) << "exit code " << end.code;
        } else {
            EXPECT_EQ(end.signal, c.signal) << "exit code " << end.code;
        }
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line mode are back";
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(::fcntl(pty.terminal, F_GETFL) & O_NONBLOCK, 0);
    }
}

TEST(CrashPath, GivesTheCursorShapeBackFirstAndKeepsTheSavedModes) {
    struct Case {
        const char* label;
        std::vector<std::string> shapes;  // the shape's bytes, as they changed during the run
        std::string written;
    };
    const Case kCases[] = {
        {"no shape set", {}, "<display>"},
        {"a shape set, the style not known", {"\x1b[0 q"}, "\x1b[0 q<display>"},
        {"the terminal's own style learned", {"\x1b[0 q", "\x1b[2 q"}, "\x1b[2 q<display>"},
        {"the shape given back before the crash", {"\x1b[0 q", "\x1b[2 q", ""}, "<display>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        PseudoTerminal pty;
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().run([&](Child&) {
            installSignalHandlers();
            TerminalMode mode(pty.terminal, TerminalModeKind::rawKeyboard, "<display>");
            if (!mode.active()) return 1;
            for (const std::string& shape : c.shapes)
                setCrashRestoreShape(shape.data(), static_cast<unsigned>(shape.size()));
            ::raise(SIGSEGV);
            return 2;
        });
        EXPECT_EQ(end.signal, SIGSEGV);
        EXPECT_EQ(pty.output(std::chrono::milliseconds(100)), c.written);
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the saved modes are back all the same";
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
}

// A crash inside a write's wait window after an interruption made the
// descriptor non-blocking: no destructor closes that window, so the handler gives
// the descriptor its flags back before the process dies (the shell may share
// it, as the terminal behind standard output). The write here raises the
// interruption and then the crash itself.
TEST(CrashPath, GivesAWaitingWritesDescriptorItsFlagsBack) {
    enum class Window { onTheTerminal, onAnotherDescriptor };
    struct Case {
        const char* label;
        Window window;
        int crash;
    };
    const Case kCases[] = {
        {"the window on the terminal the handler writes to", Window::onTheTerminal, SIGSEGV},
        {"the window on standard output, not the terminal", Window::onAnotherDescriptor, SIGQUIT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int terminal[2];
        int output[2];
        ASSERT_EQ(::pipe2(terminal, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const int waitingOn = c.window == Window::onTheTerminal ? terminal[1] : output[1];
        const ChildEnd end = Child().within(10).run([&](Child&) {
            installSignalHandlers();
            setCrashRestore(terminal[1], "modes back", 10, nullptr);
            const auto crashWhileWaiting = [&](int fd, const void*, std::size_t) -> ssize_t {
                ::raise(SIGTERM);
                if ((::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0) ::_exit(1);
                ::raise(c.crash);
                ::_exit(2);
            };
            writeAllWith(crashWhileWaiting, waitingOn, "x", 1);
            return 3;
        });
        EXPECT_EQ(end.signal, c.crash)
            << "exit code " << end.code << " (1: the window left it blocking)";
        EXPECT_EQ(::fcntl(waitingOn, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
        for (int fd : {terminal[0], terminal[1], output[0], output[1]}) ::close(fd);
    }
}

TEST(CrashPath, WithoutRawModeWritesTheDisplaysBytesAlone) {
    int sink[2];
    ASSERT_EQ(::pipe2(sink, O_CLOEXEC), 0);
    const ChildEnd end = Child().run([&](Child&) {
        installSignalHandlers();
        setCrashRestore(sink[1], "modes back", 10, nullptr);
        ::raise(SIGSEGV);
        return 0;
    });
    ::close(sink[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(sink[0], buffer, sizeof buffer);
    ::close(sink[0]);
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "modes back");
}

}  // namespace
}  // namespace velmor
