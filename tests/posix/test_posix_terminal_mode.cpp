// The run's terminal modes on a pseudo-terminal, and their undoing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "posix/TerminalModes.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

// Gives each test a fresh pseudo-terminal and its modes from before any change, which serve as the
// yardstick for the undoing. A skip or a fatal failure in SetUp keeps the test body from running.
class TerminalModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        ASSERT_FALSE(pty.name().empty()) << "granted, unlocked and named";
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::tcgetattr(terminal, &original), 0);
    }
    std::string output() const { return pty.output(std::chrono::milliseconds(50)); }
    termios current() const {
        termios modes{};
        EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
        return modes;
    }

    testing::PseudoTerminal pty;
    // Must stay below pty: members are initialised in the order of their declaration, and this one
    // reads from it.
    const int terminal = pty.terminal;
    termios original{};
};

TEST_F(TerminalModeTest, SwitchesRawModeOnAndGivesTheModesBack) {
    {
        // The inner block ends the object's life, and its destructor is what gives the modes back;
        // the checks after the block rely on that.
        const TerminalModes mode(terminal, original, TerminalModeKind::rawKeyboard);
        ASSERT_TRUE(mode.active());
        const termios raw = current();
        struct Flag {
            const char* label;
            tcflag_t field;
            tcflag_t bits;
        };
        // Each flag is checked singly so that a failure names it. With ICANON off, keys arrive
        // without waiting for a whole line; with ISIG off, Ctrl-C arrives as a byte and not as a
        // signal; with OPOST off, a written LF is not turned into CR LF.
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
        // CSIZE is a mask over several bits, so the character size is compared as a value and not
        // tested as one flag.
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // One byte and no timer: a blocking read returns as soon as a single key byte is there,
        // and waits as long as that takes.
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
    }
    const termios back = current();
    EXPECT_EQ(back.c_iflag, original.c_iflag);
    EXPECT_EQ(back.c_oflag, original.c_oflag);
    EXPECT_EQ(back.c_lflag, original.c_lflag);
    EXPECT_EQ(back.c_cflag, original.c_cflag);
    EXPECT_EQ(output(), "") << "no write of its own: the keypad's mode goes with the frames";
}

TEST_F(TerminalModeTest, RedirectedKeysTakeOnlyTheEcho) {
    {
        const TerminalModes mode(terminal, original, TerminalModeKind::echoOff);
        ASSERT_TRUE(mode.active());
        // ECHONL echoes the newline in line mode even when ECHO is off, so both have to be clear.
        EXPECT_EQ(current().c_lflag & (ECHO | ECHONL), 0u);
        EXPECT_EQ(current().c_lflag & (ICANON | ISIG), original.c_lflag & (ICANON | ISIG))
            << "the signal keys and the line mode stay";
    }
    EXPECT_EQ(current().c_lflag, original.c_lflag);
    EXPECT_EQ(output(), "");
}

TEST_F(TerminalModeTest, EchoIsGivenBackOnlyWhileTheModesAreStillTheRuns) {
    {
        const TerminalModes mode(terminal, original, TerminalModeKind::echoOff);
        ASSERT_TRUE(mode.active());
        // The shell took the terminal meanwhile (a stop, then the run continued in the
        // background) and set modes of its own.
        termios shells = original;
        // ICANON serves as the marker because echoOff leaves it alone. If the destructor simply
        // wrote the original modes back, the bit would be set again and the last check would fail.
        shells.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &shells), 0);
    }
    EXPECT_EQ(current().c_lflag & ICANON, 0u) << "the shell's modes stay";
}

// Around a stop: the modes found are given back, and once the process goes on the run's
// are taken again; the shell's changes meanwhile are what the end gives back.
TEST_F(TerminalModeTest, AStopGivesTheModesBackAndTheContinueTakesThemAgain) {
    {
        // Not const, unlike in the other tests: the stop and the continue change the object.
        TerminalModes mode(terminal, original, TerminalModeKind::rawKeyboard);
        ASSERT_TRUE(mode.active());
        mode.giveBackForStop();
        EXPECT_EQ(current().c_lflag, original.c_lflag);
        termios shells = original;
        shells.c_lflag &= ~static_cast<tcflag_t>(ECHOE);  // the user's stty, while stopped
        ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &shells), 0);
        // The modes found at this moment become those to give back at the end, in place of the
        // ones passed to the constructor.
        mode.takeAgain();
        EXPECT_EQ(current().c_lflag & (ICANON | ECHO), 0u) << "raw again";
        // If this call recorded the current modes once more, it would record the raw ones, and the
        // end would leave the terminal raw; the check after the block would show it.
        mode.takeAgain();  // a second continue changes nothing
        EXPECT_EQ(current().c_lflag & (ICANON | ECHO), 0u);
    }
    EXPECT_EQ(current().c_lflag, original.c_lflag & ~static_cast<tcflag_t>(ECHOE))
        << "the end gives back the shell's modes as they were at the continue";
}

TEST(TerminalModeWithoutTerminal, DoesNothingOnAPipe) {
    int fds[2];
    // O_NONBLOCK lets the read below return -1 at once on the empty pipe; otherwise it would wait
    // forever, as the write end is still open.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        const termios none{};
        const TerminalModes mode(fds[1], none, TerminalModeKind::rawKeyboard);
        EXPECT_FALSE(mode.active());
    }
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1) << "nothing was written";
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace velmor
