// The terminal keyboard over real descriptors: a pipe (and a pseudo-terminal where the
// machine has one) in place of the user's terminal.
#include "linux/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "console/Console.h"
#include "console/LineEditor.h"
#include "linux/LinuxSystem.h"
#include "linux/Signals.h"
#include "linux/TerminalDisplay.h"
#include "linux/TerminalMode.h"
#include "support/ConsoleRig.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSink.h"

namespace velmor {
namespace {

using namespace std::string_view_literals;
using testing::PseudoTerminal;

constexpr PcKey kEsc{27, 1};
constexpr PcKey kUp{0, 72};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

class PipeKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        keyboard_ = std::make_unique<TerminalKeyboard>(fds_[0]);
    }
    void TearDown() override {
        keyboard_.reset();
        for (int& fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    void send(std::string_view bytes) { ASSERT_TRUE(writeAll(fds_[1], bytes)); }
    void hangUp() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }
    int writer() const { return fds_[1]; }
    // What the keyboard has not read, without waiting.
    std::string unread() {
        std::string rest;
        pollfd entry{fds_[0], POLLIN, 0};
        char byte;
        while (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) &&
               ::read(fds_[0], &byte, 1) == 1)
            rest += byte;
        return rest;
    }
    TerminalKeyboard& keyboard() { return *keyboard_; }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<TerminalKeyboard> keyboard_;
};

TEST_F(PipeKeyboard, KeyWaitingLeavesTheKeyWaiting) {
    send("a\x1b[A"sv);
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_EQ(keyboard().readKey(), (PcKey{'a', 30}));
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_EQ(keyboard().readKey(), kUp);
    EXPECT_FALSE(keyboard().keyWaiting());
}

TEST_F(PipeKeyboard, NothingTypedIsNoKeyWaiting) { EXPECT_FALSE(keyboard().keyWaiting()); }

TEST_F(PipeKeyboard, LoneEscIsEscOnceTheWaitHasPassed) {
    // keyWaiting waits the short time itself and then reports the Esc.
    send("\x1b"sv);
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_EQ(keyboard().readKey(), kEsc);
    // readKey, asked straight away, settles it the same way.
    send("\x1b"sv);
    EXPECT_EQ(keyboard().readKey(), kEsc);
    EXPECT_FALSE(keyboard().keyWaiting());
}

TEST_F(PipeKeyboard, KeysInALongBurstStayWhole) {
    std::string bytes;
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) bytes += "\x1b[Ax"sv;
    send(bytes);
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(keyboard().readKey(), kUp);
        ASSERT_EQ(keyboard().readKey(), (PcKey{'x', 45}));
    }
    EXPECT_FALSE(keyboard().keyWaiting());
}

TEST_F(PipeKeyboard, HangUpEndsEveryWaitWithCtrlBreak) {
    send("x\x1b"sv);
    hangUp();
    // What came before the end is still read, a last lone ESC included.
    EXPECT_EQ(keyboard().readKey(), (PcKey{'x', 45}));
    EXPECT_EQ(keyboard().readKey(), kEsc);
    EXPECT_EQ(keyboard().readKey(), kCtrlBreak);
    EXPECT_TRUE(keyboard().hungUp());
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_EQ(keyboard().readKey(), kCtrlBreak);
}

TEST_F(PipeKeyboard, HangUpIsSeenByKeyWaiting) {
    hangUp();
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_TRUE(keyboard().hungUp());
    EXPECT_EQ(keyboard().readKey(), kCtrlBreak);
}

TEST_F(PipeKeyboard, DiscardDropsDecodedKeysAndUnreadBytes) {
    send("abc"sv);
    ASSERT_TRUE(keyboard().keyWaiting());  // decoded, not yet taken
    send("def\x1b[1;"sv);                  // not yet read
    keyboard().discardTypedAhead();
    EXPECT_FALSE(keyboard().keyWaiting());
    // The sequence cut by the discard stays whole: its rest is no text.
    send("5D"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{0, 115}));
    // A lone ESC typed ahead goes too.
    send("gh\x1b"sv);
    keyboard().discardTypedAhead();
    send("A"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'A', 30}));
    EXPECT_FALSE(keyboard().hungUp());
}

// What follows the run's last key is the shell's: the keyboard takes no byte more than the
// keys it hands out need, whether the editor asks keyWaiting() or readKey() for them.
TEST_F(PipeKeyboard, WhatIsTypedAfterTheLastKeyStaysInTheTerminal) {
    struct Case {
        const char* label;
        std::string_view typed;
        int keys;  // the keys the run takes
        bool asksKeyWaiting;
        std::string_view rest;
    };
    const Case kCases[] = {
        {"the last answer's Enter, then a command", "me@x.org\rls -l\r"sv, 9, true, "ls -l\r"sv},
        {"read without asking first", "me@x.org\rls -l\r"sv, 9, false, "ls -l\r"sv},
        {"a cursor key as the last key", "\x1b[Dls\r"sv, 1, true, "ls\r"sv},
        {"keypad Enter as the last key", "\x1bOMcd\r"sv, 1, false, "cd\r"sv},
        {"a terminal's answer before the last key", "\x1b]11;rgb:0/0/0\x07\rx"sv, 1, true, "x"sv},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        send(c.typed);
        for (int i = 0; i < c.keys; ++i) {
            if (c.asksKeyWaiting) {
                ASSERT_TRUE(keyboard().keyWaiting());
            }
            keyboard().readKey();
        }
        EXPECT_EQ(unread(), c.rest);
    }
}

TEST_F(PipeKeyboard, AnswersAreReportedAndNoKey) {
    std::vector<TerminalReport> reports;
    keyboard().onReport = [&](const TerminalReport& report) { reports.push_back(report); };
    send("\x1bP1$r2 q\x1b\\x\x1b[?62;22c"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'x', 45}));
    EXPECT_FALSE(keyboard().keyWaiting());
    const std::vector<TerminalReport> expected = {{TerminalReport::Kind::cursorStyle, 2},
                                                  {TerminalReport::Kind::deviceAttributes, 0}};
    EXPECT_EQ(reports, expected);
}

// At the end, answers still owed are read (so they do not land in the shell), up to the
// last of them and no further; keys read meanwhile are dropped.
TEST_F(PipeKeyboard, AwaitingAnswersReadsUpToTheLastAnswer) {
    struct Case {
        const char* label;
        std::string_view typed;
        bool hangUp;
        std::string_view rest;
    };
    const Case kCases[] = {
        {"the answers, then a command", "\x1bP1$r2 q\x1b\\\x1b[?1;2cls\r"sv, false, "ls\r"sv},
        {"a key before the answers", "y\x1bP0$r\x1b\\\x1b[?6cls\r"sv, false, "ls\r"sv},
        {"no answer, the terminal gone", "ls"sv, true, ""sv},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        bool answered = false;
        keyboard().onReport = [&](const TerminalReport& report) {
            if (report.kind == TerminalReport::Kind::deviceAttributes) answered = true;
        };
        send(c.typed);
        if (c.hangUp) hangUp();
        keyboard().awaitAnswers([&] { return answered; });
        EXPECT_EQ(answered, !c.hangUp);
        EXPECT_EQ(unread(), c.rest);
    }
}

TEST_F(PipeKeyboard, BeforeWaitRunsOnlyWhenReadKeyBlocks) {
    int calls = 0;
    keyboard().beforeWait = [&] {
        ++calls;
        ASSERT_TRUE(writeAll(writer(), "z"));  // the key arrives while it would wait
    };
    send("q"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'q', 16}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'z', 44}));
    EXPECT_EQ(calls, 1);
    // Neither keyWaiting nor the short wait after an ESC counts as blocking.
    send("\x1b"sv);
    EXPECT_TRUE(keyboard().keyWaiting());
    EXPECT_EQ(keyboard().readKey(), kEsc);
    EXPECT_EQ(calls, 1);
}

// What a keystroke costs at the terminal: the line editor reading this keyboard
// and drawing on the terminal renderer, each key sent only once the editor waits
// for it (as LinuxMachine wires them, the display is refreshed before the wait).
TEST_F(PipeKeyboard, AKeystrokeCostsTheTerminalAFewBytes) {
    auto sinkOwner = std::make_unique<testing::RecordingSink>();
    testing::RecordingSink& sink = *sinkOwner;
    TerminalDisplay display(std::move(sinkOwner), -1, 25, 80, {25, 80, true, false});
    testing::MemoryStreams streams;
    testing::NoDisk disk;
    testing::FakeSystem system;
    Machine machine{display, keyboard(), streams, disk, system};
    TextStore store{60000};
    Console console(machine, store);
    console.recordDisplayState();
    console.clearScreen();
    console.writeText("Q? ");

    // Sent at the successive waits; a frame is what the terminal got for the key
    // sent at the wait before.
    const std::vector<std::string> keys = {std::string(200, 'x'), "y",
                                           std::string(54, 'z'),  "\x1b[1~" /* Home */,
                                           "\x1b[4~" /* End */,   "\r"};
    struct Frame {
        std::string bytes;
        std::size_t writes;
    };
    std::vector<Frame> frames;
    std::size_t sent = 0;
    std::size_t seen = 0;
    keyboard().beforeWait = [&] {
        display.refresh();
        Frame frame{{}, sink.writes.size() - seen};
        for (; seen < sink.writes.size(); ++seen) frame.bytes += sink.writes[seen];
        frames.push_back(frame);
        if (sent < keys.size()) send(keys[sent++]);
    };
    const std::string expected = std::string(200, 'x') + "y" + std::string(54, 'z');
    EXPECT_EQ(editLine(console), expected);
    ASSERT_EQ(frames.size(), keys.size());

    // Only CSI row;column H: a cursor move.
    const auto isCursorMoveOnly = [](std::string bytes) {
        for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
             at = bytes.find("\x1b[")) {
            const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
            if (end == std::string::npos || bytes[end] != 'H') return false;
            bytes.erase(at, end + 1 - at);
        }
        return bytes.empty();
    };
    EXPECT_EQ(frames[1].writes, 1u) << "200 characters typed ahead: one write";
    EXPECT_LE(frames[2].bytes.size(), 16u) << "one character at the end of a 200-character line";
    EXPECT_NE(frames[2].bytes.find('y'), std::string::npos);
    EXPECT_LE(frames[2].writes, 1u);
    EXPECT_LE(frames[4].bytes.size(), 16u) << "Home on a 255-character line";
    EXPECT_TRUE(isCursorMoveOnly(frames[4].bytes)) << "Home redraws nothing";
    EXPECT_LE(frames[5].bytes.size(), 16u) << "End on a 255-character line";
    EXPECT_TRUE(isCursorMoveOnly(frames[5].bytes)) << "End writes the line over itself: no change";
}

// A terminal that goes away makes reads fail with EIO, not end with 0 bytes.
TEST(TerminalKeyboardPty, TerminalGoneAwayGivesCtrlBreak) {
    PseudoTerminal pty(0);
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
    const int master = pty.master;
    const int terminal = pty.terminal;
    ASSERT_GE(terminal, 0);
    ASSERT_TRUE(pty.makeRaw());

    TerminalKeyboard keyboard(terminal);
    ASSERT_TRUE(writeAll(master, "\x1b[1;5D"sv));
    EXPECT_EQ(keyboard.readKey(), (PcKey{0, 115}));
    keyboard.discardTypedAhead();  // tcflush on a real terminal
    EXPECT_FALSE(keyboard.hungUp());

    pty.closeMaster();
    EXPECT_EQ(keyboard.readKey(), kCtrlBreak);
    EXPECT_TRUE(keyboard.hungUp());
}

// Keys typed before the run took the terminal went through its cooked modes as they were
// typed: with ICRNL their Enter waits as an LF. Read back, they are the keys they were
// typed as (an LF there is Enter); keys typed in raw mode come as the terminal sends them.
TEST(TerminalKeyboardPty, KeysTypedBeforeRawModeAreReadAsTheyWereTyped) {
    constexpr PcKey kEnter{13, 28};
    constexpr PcKey kCtrlEnter{10, 28};
    struct Case {
        const char* label;
        tcflag_t inputModes;        // the cooked input modes the keys were typed in
        std::string_view typed;     // typed before raw mode (as the terminal sends the keys)
        std::string_view typedRaw;  // typed after
        std::vector<PcKey> keys;
    };
    const Case kCases[] = {
        {"ICRNL: each Enter typed before is Enter, an LF typed after Ctrl+Enter",
         ICRNL,
         "T\rk1\r"sv,
         "\nx"sv,
         {{'T', 20}, kEnter, {'k', 37}, {'1', 2}, kEnter, kCtrlEnter, {'x', 45}}},
        {"a line not yet ended counts too",
         ICRNL,
         "T\rk1"sv,
         "\r"sv,
         {{'T', 20}, kEnter, {'k', 37}, {'1', 2}, kEnter}},
        {"without ICRNL an LF typed before was typed as one",
         0,
         "T\nk\n"sv,
         "\r"sv,
         {{'T', 20}, kCtrlEnter, {'k', 37}, kCtrlEnter, kEnter}},
        {"nothing typed before", ICRNL, ""sv, "a\n\r"sv, {{'a', 30}, kCtrlEnter, kEnter}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const PseudoTerminal pty;
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
        const int master = pty.master;
        const int terminal = pty.terminal;
        ASSERT_GE(terminal, 0);
        termios cooked{};
        ASSERT_EQ(::tcgetattr(terminal, &cooked), 0);
        cooked.c_iflag =
            (cooked.c_iflag & ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR)) | c.inputModes;
        cooked.c_lflag |= ICANON | ECHO;
        ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &cooked), 0);
        // Typed, and taken in by the terminal: its echo (each line end as CR LF) has come.
        ASSERT_TRUE(writeAll(master, c.typed));
        std::string echo;
        for (char byte : c.typed)
            echo += byte == '\r' || byte == '\n' ? "\r\n" : std::string(1, byte);
        std::string echoed;
        pollfd entry{master, POLLIN, 0};
        while (echoed.size() < echo.size() && ::poll(&entry, 1, 2000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            echoed.append(buffer, static_cast<std::size_t>(got));
        }
        ASSERT_EQ(echoed, echo);

        TerminalKeyboard keyboard(terminal);
        LinuxSystem system(terminal, "");
        system.keyboardTaken = [&keyboard](const CookedTypeAhead& typedBefore) {
            keyboard.typedBeforeRawMode(typedBefore);
        };
        system.takeOverConsole(KeySource::terminal);
        ASSERT_TRUE(system.rawMode());
        ASSERT_TRUE(writeAll(master, c.typedRaw));
        std::vector<PcKey> keys;
        for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(keyboard.readKey());
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(keyboard.keyWaiting());
        system.giveBackConsole();
    }
}

// A signal that arrives after the keyboard has tested its flags and before its read has
// begun: the handler has switched the terminal's reads to return at once, so the read does
// not wait for the next key. Each case runs in a child (the handlers, the interruption).
TEST(TerminalKeyboardPty, ASignalJustBeforeTheReadDoesNotWaitForAKey) {
    struct Case {
        const char* label;
        int signal;
        bool interrupts;  // else the wait goes on after the screen is drawn again
    };
    const Case kCases[] = {
        {"SIGINT: the interruption at once", SIGINT, true},
        {"SIGTERM: the interruption at once", SIGTERM, true},
        {"SIGWINCH: the repaint, then the key", SIGWINCH, false},
    };
    constexpr PcKey kLetterK{'k', 37};
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const PseudoTerminal pty(0);
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
        const int master = pty.master;
        const int terminal = pty.terminal;
        ASSERT_GE(terminal, 0);
        EXPECT_EXIT(
            {
                installSignalHandlers();
                TerminalMode mode(terminal, TerminalModeKind::rawKeyboard, "");
                // The signal comes right before the first blocking read.
                class SignalBeforeRead final : public KeyboardCalls {
                public:
                    explicit SignalBeforeRead(int signal) : signal_(signal) {}
                    ssize_t read(int fd, void* buffer, std::size_t count) override {
                        if (signal_ != 0) std::raise(std::exchange(signal_, 0));
                        return KeyboardCalls::read(fd, buffer, count);
                    }

                private:
                    int signal_;
                };
                SignalBeforeRead calls(c.signal);
                TerminalKeyboard keyboard(terminal, calls);
                std::atomic<bool> rescued = false;
                std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    rescued = true;
                    writeAll(master, "!");
                }).detach();
                int waits = 0;
                keyboard.beforeWait = [&] {
                    if (++waits == 2) writeAll(master, "k");
                };
                const PcKey key = keyboard.readKey();
                const bool right = c.interrupts ? key == kCtrlBreak : key == kLetterK;
                std::_Exit(mode.active() && right && !rescued ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The calls of a keyboard on a non-blocking terminal, counted: the key is sent (or the
// signal raised) at the first wait, or after the thousandth read.
class KeyWhenWaited final : public KeyboardCalls {
public:
    KeyWhenWaited(int master, int signal) : master_(master), signal_(signal) {}
    ssize_t read(int fd, void* buffer, std::size_t count) override {
        if (++reads == 1000) writeAll(master_, "k");
        return KeyboardCalls::read(fd, buffer, count);
    }
    int waitWithMask(pollfd* entry, const sigset_t* mask) override {
        if (++waits == 1) {
            if (signal_ != 0) {
                std::raise(signal_);
            } else {
                writeAll(master_, "k");
            }
        }
        return KeyboardCalls::waitWithMask(entry, mask);
    }
    int reads = 0;
    int waits = 0;

private:
    int master_;
    int signal_;
};

// A terminal that another process made non-blocking (standard input without a controlling
// terminal): a read that finds nothing is followed by a wait for the next byte, not by the
// next read at once, which would spin. The key is sent only once the keyboard waits for it
// (or, should it never wait, after the thousandth read, so that the test ends); a signal
// that comes right before that wait ends it all the same. Each case runs in a child.
TEST(TerminalKeyboardPty, ANonBlockingTerminalIsWaitedForNotReadOverAndOver) {
    struct Case {
        const char* label;
        int signal;  // sent right before the wait, else the key comes during it
        PcKey key;
    };
    const Case kCases[] = {
        {"the key: a read, the wait, a read", 0, {'k', 37}},
        {"SIGTERM just before the wait: the interruption, no key waited for", SIGTERM, kCtrlBreak},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const PseudoTerminal pty(O_NONBLOCK);
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
        const int master = pty.master;
        const int terminal = pty.terminal;
        ASSERT_GE(terminal, 0);
        ASSERT_TRUE(pty.makeRaw());
        EXPECT_EXIT(
            {
                installSignalHandlers();
                KeyWhenWaited calls(master, c.signal);
                TerminalKeyboard keyboard(terminal, calls);
                std::atomic<bool> rescued = false;
                std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    rescued = true;
                    writeAll(master, "!");
                }).detach();
                const PcKey key = keyboard.readKey();
                const int reads = c.signal != 0 ? 1 : 2;
                const bool right = key == c.key && calls.reads == reads && calls.waits == 1;
                if (!right || rescued)
                    std::fprintf(stderr, "key %d/%d, %d reads, %d waits%s\n", key.character,
                                 key.scanCode, calls.reads, calls.waits,
                                 rescued ? ", rescued" : "");
                std::_Exit(right && !rescued ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The interruption tests install the signal handlers, and an interruption, once received,
// stays for the rest of the process: each runs in a child process of its own.
class InterruptedKeyboard : public PipeKeyboard {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PipeKeyboard::SetUp();
    }
};

TEST_F(InterruptedKeyboard, PendingInterruptionComesBeforeTypedKeys) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            send("a"sv);
            std::raise(SIGTERM);
            const bool waiting = keyboard().keyWaiting();
            const PcKey first = keyboard().readKey();
            const PcKey second = keyboard().readKey();
            std::_Exit(waiting && first == kCtrlBreak && second == kCtrlBreak ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Sends a signal to the waiting thread after a moment. Should the wait miss it, a key is
// sent two seconds later so that the test fails instead of hanging.
void signalLater(pthread_t waiting, int signalNumber, int writer, std::atomic<bool>& rescued) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(waiting, signalNumber);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    rescued = true;
    writeAll(writer, "!");
}

TEST_F(InterruptedKeyboard, InterruptionEndsABlockedWait) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            std::atomic<bool> rescued = false;
            std::thread sender(signalLater, ::pthread_self(), SIGINT, writer(), std::ref(rescued));
            sender.detach();
            const PcKey key = keyboard().readKey();
            std::_Exit(key == kCtrlBreak && !rescued ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(InterruptedKeyboard, ResizeIsNoKeyAndTheWaitGoesOn) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            std::atomic<bool> rescued = false;
            int calls = 0;
            const pthread_t self = ::pthread_self();
            keyboard().beforeWait = [&] {
                // First wait: a resize arrives during it. Second wait (after the resize,
                // when the display repaints): the key arrives.
                if (++calls == 1)
                    std::thread(signalLater, self, SIGWINCH, writer(), std::ref(rescued)).detach();
                else
                    writeAll(writer(), "k");
            };
            const PcKey key = keyboard().readKey();
            std::_Exit(key == PcKey{'k', 37} && calls == 2 && !rescued ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmor
