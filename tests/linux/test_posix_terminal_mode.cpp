// Raw mode on a pseudo-terminal, and its undoing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "linux/LinuxSystem.h"
#include "linux/TerminalMode.h"

namespace velmor {
namespace {

class TerminalModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::tcgetattr(terminal, &original), 0);
    }
    void TearDown() override {
        if (terminal >= 0) ::close(terminal);
        if (master >= 0) ::close(master);
    }
    std::string output() const {
        std::string all;
        char buffer[256];
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, 50) > 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }
    termios current() const {
        termios modes{};
        EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
        return modes;
    }

    int master = -1;
    int terminal = -1;
    termios original{};
};

TEST_F(TerminalModeTest, SwitchesRawModeOnAndGivesTheModesBack) {
    {
        TerminalMode mode(terminal, "");
        ASSERT_TRUE(mode.active());
        const termios raw = current();
        struct Flag {
            const char* label;
            tcflag_t field;
            tcflag_t bits;
        };
        const Flag kCleared[] = {
            {"BRKINT", raw.c_iflag, BRKINT}, {"ICRNL", raw.c_iflag, ICRNL},
            {"INPCK", raw.c_iflag, INPCK},   {"ISTRIP", raw.c_iflag, ISTRIP},
            {"IXON", raw.c_iflag, IXON},     {"OPOST", raw.c_oflag, OPOST},
            {"ECHO", raw.c_lflag, ECHO},     {"ICANON", raw.c_lflag, ICANON},
            {"IEXTEN", raw.c_lflag, IEXTEN}, {"ISIG", raw.c_lflag, ISIG},
        };
        for (const Flag& flag : kCleared) {
            SCOPED_TRACE(flag.label);
            EXPECT_EQ(flag.field & flag.bits, 0u);
        }
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        EXPECT_EQ(output(), "\x1b=") << "keypad application mode";
    }
    const termios back = current();
    EXPECT_EQ(back.c_iflag, original.c_iflag);
    EXPECT_EQ(back.c_oflag, original.c_oflag);
    EXPECT_EQ(back.c_lflag, original.c_lflag);
    EXPECT_EQ(back.c_cflag, original.c_cflag);
    EXPECT_EQ(output(), "\x1b>") << "keypad numeric mode again";
}

TEST_F(TerminalModeTest, TheSystemTakesTheConsoleOverOnlyForARawKeyboard) {
    LinuxSystem system(terminal, "");
    system.takeOverConsole(KeySource::redirected);
    EXPECT_FALSE(system.rawMode());
    EXPECT_NE(current().c_lflag & ICANON, 0u) << "standard input is not the console: modes kept";

    system.takeOverConsole(KeySource::terminal);
    EXPECT_TRUE(system.rawMode());
    EXPECT_EQ(current().c_lflag & (ICANON | ECHO | ISIG), 0u);
    system.takeOverConsole(KeySource::terminal);  // once is enough
    system.giveBackConsole();
    EXPECT_FALSE(system.rawMode());
    EXPECT_EQ(current().c_lflag, original.c_lflag);
    EXPECT_EQ(output(), "\x1b=\x1b>") << "one take-over, one give-back";
    system.giveBackConsole();
    EXPECT_EQ(output(), "") << "nothing more to give back";
}

TEST(TerminalModeWithoutTerminal, DoesNothingOnAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        TerminalMode mode(fds[1], "");
        EXPECT_FALSE(mode.active());
    }
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1) << "nothing was written";
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace velmor
