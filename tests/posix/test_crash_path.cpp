// The crash path: a fault of the program, or SIGQUIT, gives the terminal its modes back,
// then the process dies of the signal. Each case runs in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "posix/CrashPath.h"
#include "posix/TerminalModes.h"
#include "support/ChildProcess.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

using testing::Child;
using testing::ChildEnd;
using testing::PseudoTerminal;

// The terminal's modes and bytes as the session registers them: raw mode on the terminal,
// the screen's bytes written to it.
struct Registered {
    explicit Registered(const PseudoTerminal& pty) {
        termios found{};
        ::tcgetattr(pty.terminal, &found);
        mode = std::make_unique<TerminalModes>(pty.terminal, found, TerminalModeKind::rawKeyboard);
        armCrashPath();
        setCrashBytes(pty.terminal, "<display>");
    }
    std::unique_ptr<TerminalModes> mode;
};

TEST(CrashPath, RestoresTheTerminalThenDiesOfTheSignal) {
    // The faults of the program itself, and SIGQUIT, which asks for a core.
    const int kFaults[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGQUIT, SIGSYS, SIGTRAP};
    for (int crash : kFaults) {
        SCOPED_TRACE(::strsignal(crash));
        PseudoTerminal pty(O_CLOEXEC | O_NONBLOCK);
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().run([&](Child&) {
            const Registered registered(pty);
            if (!registered.mode->active()) return 1;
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

TEST(CrashPath, AQuitIgnoredAtStartStaysIgnored) {
    PseudoTerminal pty(O_CLOEXEC | O_NONBLOCK);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    const ChildEnd end = Child().run([&](Child&) {
        ::signal(SIGQUIT, SIG_IGN);
        const Registered registered(pty);
        ::raise(SIGQUIT);
        return 0;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
}

// Fills a terminal until it takes nothing more: its master side is never read. The kernel
// moves what was written on to the master side a moment later, which makes room again; the
// terminal is full once a write after a pause takes nothing.
void fillUp(int terminal) {
    const std::string block(4096, 'x');
    const timespec pause{0, 50 * 1000 * 1000};
    for (int round = 0; round < 50; ++round) {
        bool took = false;
        while (::write(terminal, block.data(), block.size()) > 0) took = true;
        if (!took && round > 0) break;
        ::nanosleep(&pause, nullptr);
    }
}

// A terminal that takes nothing (its output stopped by XOFF, or its master side never read
// and full) must not hold a process that crashes: the handler gives the terminal what it
// takes at once, its modes back all the same, and the process dies by the signal.
TEST(CrashPath, ATerminalThatTakesNothingDoesNotHoldTheDeath) {
    enum class Stall { outputStopped, full };
    struct Case {
        const char* label;
        Stall stall;
        int signal;
    };
    const Case kCases[] = {
        {"SIGQUIT, the output stopped", Stall::outputStopped, SIGQUIT},
        {"SIGSEGV, the master side full", Stall::full, SIGSEGV},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        PseudoTerminal pty(O_CLOEXEC | O_NONBLOCK);
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().within(10).run([&](Child&) {
            const Registered registered(pty);
            if (!registered.mode->active()) return 1;
            if (c.stall == Stall::outputStopped) {
                if (::tcflow(pty.terminal, TCOOFF) != 0) return 3;
            } else {
                fillUp(pty.terminal);
            }
            ::raise(c.signal);
            return 2;
        });
        EXPECT_FALSE(end.stuck) << "still in the handler after 10 s";
        EXPECT_EQ(end.signal, c.signal) << "exit code " << end.code;
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line mode are back";
        EXPECT_EQ(after.c_iflag, before.c_iflag);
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
        PseudoTerminal pty(O_CLOEXEC | O_NONBLOCK);
        if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
        const ChildEnd end = Child().run([&](Child&) {
            const Registered registered(pty);
            if (!registered.mode->active()) return 1;
            for (const std::string& shape : c.shapes) setCrashShape(shape);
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

TEST(CrashPath, WithoutRawModeWritesTheDisplaysBytesAlone) {
    int sink[2];
    ASSERT_EQ(::pipe2(sink, O_CLOEXEC | O_NONBLOCK), 0);
    const ChildEnd end = Child().run([&](Child&) {
        armCrashPath();
        setCrashBytes(sink[1], "modes back");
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
