// The run's signals on Linux, read in its waits: each ending signal ends the wait at hand
// and every wait after it; an ignored one stays ignored; a resize is handed to the session.
// Each case runs in a child process: the signals it holds and takes must not touch the
// test runner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/SignalFd.h"
#include "posix/PosixStreams.h"
#include "posix/TerminalDisplay.h"
#include "posix/Waits.h"
#include "posix/WriteAll.h"
#include "support/ChildProcess.h"
#include "support/InputFile.h"

namespace velmor {
namespace {

using testing::Child;
using testing::ChildEnd;
using testing::readToEnd;

// What the routes of a run hold: the ending signals, and a terminal's resize, stop and
// continue.
std::vector<int> runSignals() {
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGIO,  SIGPWR,  SIGSTKFLT, SIGWINCH};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

TEST(SignalWaits, EveryEndingSignalEndsTheWaitAndKeepsTheProcessAlive) {
    const int kEnding[] = {SIGINT,  SIGTERM,   SIGHUP,   SIGUSR1,      SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,      SIGIO,
                           SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
    for (const int signal : kEnding) {
        SCOPED_TRACE(::strsignal(signal));
        const ChildEnd end = Child().within(10).run([&](Child&) {
            const std::vector<int> routed = runSignals();
            SignalFd source(routed);
            Waits waits(&source);
            if (waits.endingSignal() != 0) return 1;
            ::raise(signal);
            // A wait with no end (for nothing but the signals) ends at once.
            if (waits.forInput(-1, -1) != WaitEnd::interrupted) return 2;
            if (waits.endingSignal() != signal) return 3;
            ::raise(SIGTERM);  // the first stays the one noted
            if (waits.forInput(-1, 0) != WaitEnd::interrupted) return 4;
            waits.lookForSignals();
            return waits.endingSignal() == signal ? 0 : 5;
        });
        EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
        EXPECT_EQ(end.code, 0) << "1: noted too early, 2/4: the wait went on, 3/5: not the first";
    }
}

TEST(SignalWaits, ASignalIgnoredAtStartStaysIgnored) {
    const ChildEnd end = Child().within(10).run([](Child&) {
        ::signal(SIGHUP, SIG_IGN);
        const std::vector<int> routed = runSignals();
        SignalFd source(routed);
        Waits waits(&source);
        ::raise(SIGHUP);
        if (waits.forInput(-1, 10) != WaitEnd::timedOut) return 1;
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        return now.sa_handler == SIG_IGN ? 0 : 2;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0);
}

class Session final : public SessionEvents {
public:
    void resized() override { ++resizes; }
    void stop() override {}
    void continued() override {}
    void showScreen() override { ++shown; }
    int resizes = 0;
    int shown = 0;
};

TEST(SignalWaits, AResizeIsNoEndAndIsShownAtOnceInAnInputWait) {
    const ChildEnd end = Child().within(10).run([](Child&) {
        const std::vector<int> routed = runSignals();
        SignalFd source(routed);
        Waits waits(&source);
        Session session;
        waits.attach(&session);
        ::raise(SIGWINCH);
        if (waits.forInput(-1, 20) != WaitEnd::timedOut) return 1;
        if (session.resizes != 1 || session.shown != 1) return 2;
        return waits.endingSignal() == 0 ? 0 : 3;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "1: the wait ended, 2: not shown once, 3: taken for an end";
}

TEST(SignalWaits, TheMaskIsGivenBack) {
    const ChildEnd end = Child().run([](Child&) {
        {
            const std::vector<int> routed = runSignals();
            SignalFd source(routed);
        }
        ::raise(SIGTERM);  // the default again: this ends the child
        return 0;
    });
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGTERM);
}

// An ending signal ends a read that waits on a pipe, and a write that waits for room:
// the write's rest is dropped, and a descriptor whose write was abandoned is not waited
// on again. A signal that came before the call ends it as well: it is in the waits' poll.
TEST(SignalWaits, AnEndingSignalEndsAWaitingReadOrWrite) {
    enum class When { before, duringTheWait };
    enum class Call { read, write };
    struct Case {
        const char* label;
        When when;
        Call call;
    };
    const Case kCases[] = {
        {"a read of an empty pipe, the signal during the wait", When::duringTheWait, Call::read},
        {"a read of an empty pipe, the signal before", When::before, Call::read},
        {"a write to a full pipe, the signal during the wait", When::duringTheWait, Call::write},
        {"a write to a full pipe, the signal before", When::before, Call::write},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // the write end stays open: a read would wait
        ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
        const std::string block(4096, 'x');
        while (::write(output[1], block.data(), block.size()) > 0) {
        }
        const ChildEnd end = Child().within(10).run(
            [&](Child& child) {
                const std::vector<int> routed = runSignals();
                SignalFd source(routed);
                Waits waits(&source);
                if (c.when == When::before) ::raise(SIGTERM);
                child.ready();
                if (c.call == Call::read) {
                    PosixStreams streams(input[0], -1, -1, StreamRoles{}, &waits);
                    return streams.readInputByte() == StandardStreams::kInterrupted ? 0 : 1;
                }
                const Written written = writeAll(output[1], "more", 4, &waits);
                if (!written.abandoned || written.count != 0) return 2;
                return waits.endingSignal() == SIGTERM ? 0 : 3;
            },
            [&](pid_t pid) {
                if (c.when != When::duringTheWait) return;
                ::usleep(100000);  // the child waits by then
                ::kill(pid, SIGTERM);
            });
        for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
        EXPECT_FALSE(end.stuck) << "the wait went on";
        EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
        EXPECT_EQ(end.code, 0) << "1: the read not interrupted, 2: the write, 3: the signal";
    }
}

// A terminal write whose wait an ending signal ended leaves a terminal that is not drained,
// not one that has gone away: what the end sends after it (the release) is still offered,
// without a wait, and reaches the terminal once it has caught up.
TEST(SignalWaits, TheReleaseStillReachesATerminalWhoseWriteAnEndingSignalCut) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    const auto fill = [&] {
        const std::string block(4096, 'x');
        while (::write(pipeFds[1], block.data(), block.size()) > 0) {
        }
    };
    const auto drain = [&] { return readToEnd(pipeFds[0]); };
    fill();
    const std::string release = "\x1b[r\x1b[?25h";
    const ChildEnd end = Child().within(10).run(
        [&](Child& child) {
            const std::vector<int> routed = runSignals();
            SignalFd source(routed);
            Waits waits(&source);
            FdSink sink(pipeFds[1], &waits);
            child.ready();
            sink.write(std::string(100, 'f'));  // waits: the terminal takes nothing
            if (waits.endingSignal() != SIGTERM) return 1;
            drain();  // the terminal catches up
            sink.write(release);
            if (drain() != release) return 3;
            fill();
            sink.write(release);  // no room: dropped, and no wait
            return 0;
        },
        [](pid_t pid) {
            ::usleep(100000);  // the child is in its write by then
            ::kill(pid, SIGTERM);
        });
    for (int fd : pipeFds) ::close(fd);
    EXPECT_FALSE(end.stuck) << "a write waited after the ending signal";
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "1: not interrupted, 3: the release lost";
}

}  // namespace
}  // namespace velmor
