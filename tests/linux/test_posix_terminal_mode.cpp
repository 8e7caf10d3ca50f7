// Raw mode on a pseudo-terminal, and its undoing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "linux/LinuxSystem.h"
#include "linux/TerminalMode.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

// Checks which terminal modes a run changes and that it puts them back, on the terminal side of a
// pseudo-terminal. SetUp stores the untouched modes in original; a test then changes them through
// TerminalMode, which restores at the end of its scope, or through LinuxSystem, which restores in
// giveBackConsole(), and compares current() with original. output() shows whether the change
// itself wrote bytes to the terminal. Two tests do without the fixture: one sets TERM and TMUX to
// steer keyboardTakeOverFromEnvironment(), the other gives TerminalMode a pipe.
class TerminalModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on a valid descriptor.
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        ASSERT_FALSE(pty.name().empty()) << "granted, unlocked and named";
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::tcgetattr(terminal, &original), 0);
    }
    std::string output() const { return pty.output(std::chrono::milliseconds(50)); }
    // Returns a value, so a fatal assertion cannot be used here. If the call fails, the failure is
    // recorded and zeroed modes come back.
    termios current() const {
        termios modes{};
        EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
        return modes;
    }

    testing::PseudoTerminal pty;
    // Members are initialised in the order of their declaration, so this has to stay below pty.
    const int terminal = pty.terminal;
    termios original{};
};

TEST_F(TerminalModeTest, SwitchesRawModeOnAndGivesTheModesBack) {
    {
        // The inner block matters: its end destroys mode, and the modes read after it are the
        // restored ones.
        TerminalMode mode(terminal, TerminalModeKind::rawKeyboard, "");
        ASSERT_TRUE(mode.active());
        const termios raw = current();
        struct Flag {
            const char* label;
            tcflag_t field;
            tcflag_t bits;
        };
        // Left on, these would change or hold back keys: ICRNL turns Enter's CR into an LF, ICANON
        // keeps bytes until the line ends, ISIG makes Ctrl+C a signal and IXON swallows Ctrl+S and
        // Ctrl+Q. OPOST would rewrite line ends on output.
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
        // CSIZE covers several bits that together hold one value, so the masked field is compared
        // with CS8 instead of being tested for zero.
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // With a minimum of 1 and no timer, a blocking read waits for the first byte and then
        // returns what is there.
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

TEST_F(TerminalModeTest, TheSystemTakesRawModeForTheKeyboardAndTheEchoForRedirectedKeys) {
    struct Case {
        const char* label;
        KeySource keys;
        tcflag_t cleared;  // local modes the run switches off
        tcflag_t kept;     // local modes it leaves on
        bool raw;
    };
    // ECHONL is listed beside ECHO because in line mode it echoes the newline even with ECHO off.
    // ISIG stays on for redirected keys, so Ctrl+C at the terminal still raises its signal.
    const Case kCases[] = {
        {"keys from the terminal: raw mode", KeySource::terminal, ICANON | ECHO | ISIG | IEXTEN, 0,
         true},
        {"redirected keys: the echo off, the signal keys and line mode kept", KeySource::redirected,
         ECHO | ECHONL, ICANON | ISIG, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        LinuxSystem system(terminal, "");
        int taken = 0;
        // Set before the take-over, because the call comes from within takeOverConsole().
        system.keyboardTaken = [&](const CookedTypeAhead&) { ++taken; };
        system.takeOverConsole(c.keys);
        EXPECT_EQ(system.rawMode(), c.raw);
        EXPECT_EQ(system.echoOff(), !c.raw);
        EXPECT_EQ(taken, c.raw ? 1 : 0) << "the renderer hears of a raw keyboard only";
        EXPECT_EQ(current().c_lflag & c.cleared, 0u);
        // Compared with the original bits, not with fixed values, so the test does not depend on
        // the modes a new pseudo-terminal starts with. In the raw row the mask is 0 and both sides
        // are 0.
        EXPECT_EQ(current().c_lflag & c.kept, original.c_lflag & c.kept);
        // A repeated take-over must not save the changed modes as the ones to restore; the
        // comparison with original after giveBackConsole() would then fail.
        system.takeOverConsole(c.keys);  // once is enough
        EXPECT_EQ(taken, c.raw ? 1 : 0);
        system.giveBackConsole();
        EXPECT_FALSE(system.rawMode() || system.echoOff());
        EXPECT_EQ(current().c_lflag, original.c_lflag);
        EXPECT_EQ(current().c_iflag, original.c_iflag);
        EXPECT_EQ(output(), "") << "nothing written: the renderer's frames carry the bytes";
    }
}

TEST_F(TerminalModeTest, EchoIsGivenBackOnlyWhileTheModesAreStillTheRuns) {
    {
        TerminalMode mode(terminal, TerminalModeKind::echoOff, "");
        ASSERT_TRUE(mode.active());
        // The shell took the terminal meanwhile (a stop, then the run continued in the
        // background) and set modes of its own.
        termios shells = original;
        // Turning the echo off leaves ICANON alone, and a new pseudo-terminal has it on. Giving
        // back the original modes would therefore set it again, and the check after the block
        // would notice.
        shells.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &shells), 0);
    }
    EXPECT_EQ(current().c_lflag & ICANON, 0u) << "the shell's modes stay";
}

// The keypad's mode and what is done with the cursor's shape, by the terminal the run is in.
TEST(KeyboardTakeOver, KeypadModeAndCursorShapesFollowTheTerminal) {
    struct Case {
        const char* label;
        const char* term;  // nullptr: unset
        const char* tmux;
        KeypadMode keypad;
        CursorShapes shapes;
    };
    constexpr CursorShapes kAsked = CursorShapes::askedFor;
    // TERM is weighed before TMUX: an xterm name stays numeric even with TMUX set, and a tmux name
    // gives the application keypad without it. For a screen name TMUX decides: with it the
    // terminal counts as tmux, without it as GNU screen, whose cursor shape is left untouched.
    const Case kCases[] = {
        // Topic: the normal keypad everywhere but tmux.
        {"xterm", "xterm-256color", nullptr, KeypadMode::numeric, kAsked},
        {"st", "st-256color", nullptr, KeypadMode::numeric, kAsked},
        {"xterm started from inside tmux", "xterm-256color", "/tmp/tmux-0/default,1,0",
         KeypadMode::numeric, kAsked},
        {"tmux", "tmux-256color", "/tmp/tmux-0/default,1,0", KeypadMode::application, kAsked},
        {"tmux over ssh (no TMUX)", "tmux-256color", nullptr, KeypadMode::application, kAsked},
        {"tmux with TERM=screen", "screen-256color", "/tmp/tmux-0/default,1,0",
         KeypadMode::application, kAsked},
        // Topic: no question where it would do harm or find nobody.
        {"rxvt-unicode: its steady block at the end", "rxvt-unicode-256color", nullptr,
         KeypadMode::numeric, CursorShapes::steadyBlockBack},
        {"rxvt", "rxvt", nullptr, KeypadMode::numeric, CursorShapes::steadyBlockBack},
        {"GNU screen: the shape never set", "screen.xterm-256color", nullptr, KeypadMode::numeric,
         CursorShapes::untouched},
        {"GNU screen, plain", "screen", nullptr, KeypadMode::numeric, CursorShapes::untouched},
        {"Linux console", "linux", nullptr, KeypadMode::numeric, CursorShapes::reset},
        {"dumb", "dumb", nullptr, KeypadMode::numeric, CursorShapes::reset},
        {"no TERM", nullptr, nullptr, KeypadMode::numeric, CursorShapes::reset},
    };
    // Copied into strings because setenv and unsetenv may invalidate the pointer getenv returned.
    // The separate flags tell an unset variable from an empty one, which the copy alone cannot.
    const std::string savedTerm = std::getenv("TERM") ? std::getenv("TERM") : "";
    const bool hadTerm = std::getenv("TERM") != nullptr;
    const std::string savedTmux = std::getenv("TMUX") ? std::getenv("TMUX") : "";
    const bool hadTmux = std::getenv("TMUX") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        c.term ? ::setenv("TERM", c.term, 1) : ::unsetenv("TERM");
        c.tmux ? ::setenv("TMUX", c.tmux, 1) : ::unsetenv("TMUX");
        // The environment is read during this call, so both variables have to be in place before
        // it.
        const KeyboardTakeOver takeOver = keyboardTakeOverFromEnvironment();
        EXPECT_EQ(takeOver.keypad, c.keypad);
        EXPECT_EQ(takeOver.cursorShapes, c.shapes);
    }
    // The environment is shared by the whole process. The loop uses non-fatal checks, so this is
    // reached even when a case fails.
    hadTerm ? ::setenv("TERM", savedTerm.c_str(), 1) : ::unsetenv("TERM");
    hadTmux ? ::setenv("TMUX", savedTmux.c_str(), 1) : ::unsetenv("TMUX");
}

TEST(TerminalModeWithoutTerminal, DoesNothingOnAPipe) {
    int fds[2];
    // Non-blocking, so that the read from the empty pipe below fails at once instead of waiting.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        // A pipe has no terminal modes, so tcgetattr fails on it. The write end is used so that
        // any byte sent would arrive at fds[0].
        TerminalMode mode(fds[1], TerminalModeKind::rawKeyboard, "");
        EXPECT_FALSE(mode.active());
    }
    char byte;
    // The write end is still open here. Were it closed first, an empty pipe would give 0, the end
    // of file, instead of -1.
    EXPECT_EQ(::read(fds[0], &byte, 1), -1) << "nothing was written";
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace velmor
