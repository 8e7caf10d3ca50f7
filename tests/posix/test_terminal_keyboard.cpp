// The terminal keyboard over real descriptors: a pipe (and a pseudo-terminal where the
// machine has one) in place of the user's terminal; and over a scripted terminal with a
// clock of its own, for what depends on time.
#include "posix/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "console/LineEditor.h"
#include "posix/TerminalDisplay.h"
#include "posix/TerminalModes.h"
#include "posix/Waits.h"
#include "support/ConsoleRig.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSink.h"
#include "support/ScriptedTerminal.h"

namespace velmor {
namespace {

using namespace std::string_view_literals;
using testing::PseudoTerminal;
using testing::RecordingSink;
using testing::ScriptedTerminal;

constexpr PcKey kEsc{27, 1};
constexpr PcKey kUp{0, 72};
constexpr PcKey kEnter{13, 28};

bool sendAll(int fd, std::string_view bytes) {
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
        keyboard_ = std::make_unique<TerminalKeyboard>(fds_[0], waits_);
    }
    void TearDown() override {
        keyboard_.reset();
        for (int& fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    void send(std::string_view bytes) { ASSERT_TRUE(sendAll(fds_[1], bytes)); }
    void hangUp() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }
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

    Waits waits_{nullptr};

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
        {"LF as the last key", "x\nls\r"sv, 2, true, "ls\r"sv},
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

// A display whose terminal is asked for its cursor style, and the keyboard that reads the
// answers: the style reported is the one the end gives back.
class AnsweringTerminal : public PipeKeyboard {
protected:
    void SetUp() override {
        PipeKeyboard::SetUp();
        display_ = std::make_unique<TerminalDisplay>(sink_, -1, 25, 80,
                                                     TerminalTraits{25, 80, true, false});
        display_->answersFrom(&keyboard());
        keyboard().answersTo(display_.get());
        display_->takeKeyboard({KeypadMode::numeric, CursorShapes::askedFor});
        display_->setCursorVisibility(CursorVisibility::shown);
        display_->setCursorShape(CursorShape{4, 7});  // the insert shape: a block
        display_->refresh();                          // the first frame asks
        ASSERT_TRUE(display_->awaitingAnswers());
    }
    void TearDown() override {
        display_.reset();
        PipeKeyboard::TearDown();
    }
    // What the release sends after the last frame.
    std::string released() {
        sink_.writes.clear();
        display_->giveBack();
        std::string bytes;
        for (const std::string& write : sink_.writes) bytes += write;
        return bytes;
    }
    RecordingSink sink_;
    std::unique_ptr<TerminalDisplay> display_;
};

TEST_F(AnsweringTerminal, AnswersAreReportedAndNoKey) {
    send("\x1bP1$r1 q\x1b\\x\x1b[?62;22c"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'x', 45}));
    EXPECT_FALSE(keyboard().keyWaiting());
    EXPECT_FALSE(display_->awaitingAnswers());
    EXPECT_NE(released().find("\x1b[1 q"), std::string::npos) << "the style reported, given back";
}

// At the end, answers still owed are read (so they do not land in the shell), up to the
// last of them and no further; keys read meanwhile are dropped.
TEST_F(AnsweringTerminal, AwaitingAnswersReadsUpToTheLastAnswer) {
    struct Case {
        const char* label;
        std::string_view typed;
        bool hangUp;
        std::string_view rest;
        std::string_view givenBack;
    };
    const Case kCases[] = {
        {"the answers, then a command", "\x1bP1$r1 q\x1b\\\x1b[?1;2cls\r"sv, false, "ls\r"sv,
         "\x1b[1 q"sv},
        {"a key before the answers, no style", "y\x1bP0$r\x1b\\\x1b[?6cls\r"sv, false, "ls\r"sv,
         "\x1b[0 q"sv},
        {"no answer, the terminal gone", "ls"sv, true, ""sv, "\x1b[0 q"sv},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        send(c.typed);
        if (c.hangUp) hangUp();
        EXPECT_NE(released().find(c.givenBack), std::string::npos);
        EXPECT_EQ(display_->awaitingAnswers(), c.hangUp);
        EXPECT_EQ(unread(), c.rest);
    }
}

// Keys typed while a write waits belong to the run: read in, and Ctrl+C among them is the
// interruption, which ends the wait.
TEST_F(PipeKeyboard, KeysTypedWhileAWriteWaitsAreTheRuns) {
    send("ab"sv);
    EXPECT_EQ(keyboard().takeTyped(), TypedWhileWriting::Typed::keys);
    send("c\x03"sv);
    EXPECT_EQ(keyboard().takeTyped(), TypedWhileWriting::Typed::interruption);
    for (const PcKey key : {PcKey{'a', 30}, PcKey{'b', 48}, PcKey{'c', 46}, PcKey{3, 46}})
        EXPECT_EQ(keyboard().readKey(), key) << "the editor still gets them, in order";
    hangUp();
    EXPECT_EQ(keyboard().takeTyped(), TypedWhileWriting::Typed::terminalGone);
    EXPECT_EQ(keyboard().keyDescriptor(), -1) << "a terminal gone is not polled again";
}

// The lone Esc: the rest of a sequence that comes within the Esc time makes the key;
// what comes after it is typed.
TEST(ScriptedKeyboard, ALoneEscWaitsItsTimeAndNoLonger) {
    static_assert(TerminalKeyboard::kEscapeWaitMilliseconds == 50);
    struct Case {
        const char* label;
        long restAt;
        std::vector<PcKey> keys;
    };
    const Case kCases[] = {
        {"the rest at 49 ms: Up", 49, {kUp}},
        {"the rest at 51 ms: Esc, then [ and A typed", 51, {kEsc, {'[', 26}, {'A', 30}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ScriptedTerminal terminal({{0, "\x1b"}, {c.restAt, "[A"}});
        Waits waits(nullptr, terminal);
        TerminalKeyboard keyboard(ScriptedTerminal::kFd, waits, {}, ReadsWait::mayWait, terminal);
        std::vector<PcKey> keys;
        for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(keyboard.readKey());
        EXPECT_EQ(keys, c.keys);
    }
}

// A read that finds nothing is followed by a wait, not by the next read at once (which on
// a terminal that another process made non-blocking would spin): a key at typing speed
// costs a look, the wait and its read.
TEST(ScriptedKeyboard, AKeyAtTypingSpeedIsALookAWaitAndARead) {
    ScriptedTerminal terminal({{1000, "k"}, {2000, "\r"}});
    Waits waits(nullptr, terminal);
    class Counting final : public KeyboardCalls {
    public:
        explicit Counting(KeyboardCalls& inner) : inner_(inner) {}
        ssize_t read(int fd, void* buffer, std::size_t count) override {
            ++reads;
            return inner_.read(fd, buffer, count);
        }
        int reads = 0;

    private:
        KeyboardCalls& inner_;
    } counting(terminal);
    TerminalKeyboard keyboard(ScriptedTerminal::kFd, waits, {}, ReadsWait::mayWait, counting);
    EXPECT_FALSE(keyboard.keyWaiting());  // the look
    EXPECT_EQ(keyboard.readKey(), (PcKey{'k', 37}));
    EXPECT_EQ(terminal.polls, 2) << "the look, then the wait";
    EXPECT_EQ(counting.reads, 1);
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), kEnter);
    EXPECT_EQ(terminal.polls, 4);
    EXPECT_EQ(counting.reads, 2);
}

// The waits' poll, which runs a step at each wait with no end (a key wait) before it waits.
class StepAtEachWait final : public WaitCalls {
public:
    explicit StepAtEachWait(std::function<void()> step) : step_(std::move(step)) {}
    int poll(pollfd* entries, nfds_t count, int timeout) override {
        if (timeout < 0) step_();
        return WaitCalls::poll(entries, count, timeout);
    }

private:
    std::function<void()> step_;
};

// What a keystroke costs at the terminal: the line editor reading this keyboard and drawing
// on the terminal renderer, each key sent only once the editor waits for it. A frame is
// what the terminal got for the key sent at the wait before.
TEST(KeyboardAndScreen, AKeystrokeCostsTheTerminalAFewBytes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::vector<std::string> keys = {std::string(200, 'x'), "y",
                                           std::string(54, 'z'),  "\x1b[1~" /* Home */,
                                           "\x1b[4~" /* End */,   "\r"};
    struct Frame {
        std::string bytes;
        std::size_t writes;
    };
    RecordingSink sink;
    std::vector<Frame> frames;
    std::size_t sent = 0;
    std::size_t seen = 0;
    StepAtEachWait calls([&] {
        Frame frame{{}, sink.writes.size() - seen};
        for (; seen < sink.writes.size(); ++seen) frame.bytes += sink.writes[seen];
        frames.push_back(frame);
        if (sent < keys.size()) {
            ASSERT_TRUE(sendAll(fds[1], keys[sent++]));
        }
    });
    Waits waits(nullptr, calls);
    TerminalKeyboard keyboard(fds[0], waits);
    TerminalDisplay display(sink, -1, 25, 80, {25, 80, true, false});
    testing::MemoryStreams streams;
    testing::NoDisk disk;
    testing::FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{60000};
    Console console(machine, store);
    console.recordDisplayState();
    console.clearScreen();
    console.writeText("Q? ");
    const std::string expected = std::string(200, 'x') + "y" + std::string(54, 'z');
    EXPECT_EQ(editLine(console), expected);
    ::close(fds[0]);
    ::close(fds[1]);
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

// The screen is shown once before each wait for a key: the line editor's refresh, and
// nothing of the keyboard's own.
TEST(KeyboardAndScreen, EachKeyWaitRefreshesTheScreenOnce) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    testing::CountingDisplay display(25, 80);
    int waits = 0;
    int refreshesAtWait = 0;
    bool once = true;
    const std::vector<std::string> keys = {"ab", "\x1b[D", "c", "\x1b", "d", "\r"};
    std::size_t sent = 0;
    StepAtEachWait calls([&] {
        ++waits;
        // Every wait since the last came after exactly one refresh.
        once = once && display.refreshes == refreshesAtWait + 1;
        refreshesAtWait = display.refreshes;
        if (sent < keys.size()) {
            ASSERT_TRUE(sendAll(fds[1], keys[sent++]));
        }
    });
    Waits waits_(nullptr, calls);
    TerminalKeyboard keyboard(fds[0], waits_, {}, ReadsWait::never);
    testing::MemoryStreams streams;
    testing::NoDisk disk;
    testing::FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{60000};
    Console console(machine, store);
    console.recordDisplayState();
    console.clearScreen();
    EXPECT_EQ(editLine(console), "d");
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(waits, static_cast<int>(keys.size()));
    EXPECT_TRUE(once) << "a wait came after no refresh, or after two";
}

// A terminal that goes away makes reads fail with EIO, not end with 0 bytes.
TEST(TerminalKeyboardPty, TerminalGoneAwayGivesCtrlBreak) {
    PseudoTerminal pty(0);
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
    ASSERT_GE(pty.terminal, 0);
    ASSERT_TRUE(pty.makeRaw());

    Waits waits(nullptr);
    TerminalKeyboard keyboard(pty.terminal, waits);
    ASSERT_TRUE(sendAll(pty.master, "\x1b[1;5D"sv));
    EXPECT_EQ(keyboard.readKey(), (PcKey{0, 115}));
    keyboard.discardTypedAhead();
    EXPECT_FALSE(keyboard.hungUp());

    pty.closeMaster();
    EXPECT_EQ(keyboard.readKey(), kCtrlBreak);
    EXPECT_TRUE(keyboard.hungUp());
}

// Keys typed before the run took the terminal went through its cooked modes: with ICRNL
// their Enter waits as an LF, which is Enter, as a CR typed in raw mode is.
TEST(TerminalKeyboardPty, KeysTypedBeforeRawModeKeepTheirEnter) {
    const PseudoTerminal pty;
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
    ASSERT_GE(pty.terminal, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &cooked), 0);
    cooked.c_iflag |= ICRNL;
    cooked.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(pty.terminal, TCSANOW, &cooked), 0);
    ASSERT_TRUE(sendAll(pty.master, "T\rk1"sv));
    // Taken in by the terminal: its echo has come.
    const std::string echoed = pty.output(std::chrono::milliseconds(200));
    ASSERT_EQ(echoed, "T\r\nk1");

    Waits waits(nullptr);
    TerminalKeyboard keyboard(pty.terminal, waits);
    {
        const TerminalModes raw(pty.terminal, cooked, TerminalModeKind::rawKeyboard);
        ASSERT_TRUE(raw.active());
        ASSERT_TRUE(sendAll(pty.master, "\r\n"sv));
        std::vector<PcKey> keys;
        for (int i = 0; i < 6; ++i) keys.push_back(keyboard.readKey());
        EXPECT_EQ(keys,
                  (std::vector<PcKey>{{'T', 20}, kEnter, {'k', 37}, {'1', 2}, kEnter, kEnter}));
        EXPECT_FALSE(keyboard.keyWaiting());
    }
}

}  // namespace
}  // namespace velmor
