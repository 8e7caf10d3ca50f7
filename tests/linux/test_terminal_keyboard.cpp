// The terminal keyboard over real descriptors: a pipe (and a pseudo-terminal where the
// machine has one) in place of the user's terminal.
#include "linux/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "console/Console.h"
#include "console/LineEditor.h"
#include "linux/Signals.h"
#include "linux/TerminalDisplay.h"
#include "support/ConsoleRig.h"

namespace velmor {
namespace {

using namespace std::string_view_literals;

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

TEST_F(PipeKeyboard, SequencesCutByTheReadBlocksStayWhole) {
    // 4 bytes a round, so the block boundaries fall inside sequences.
    std::string bytes;
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) bytes += "\x1b[Ax"sv;
    static_assert(kRounds * 4 > 4 * TerminalKeyboard::kReadBlock);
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
    send("def\x1b["sv);                    // not yet read
    keyboard().discardTypedAhead();
    EXPECT_FALSE(keyboard().keyWaiting());
    // The half sequence went too: a letter sent now is a letter.
    send("A"sv);
    EXPECT_EQ(keyboard().readKey(), (PcKey{'A', 30}));
    EXPECT_FALSE(keyboard().hungUp());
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
    class RecordingSink : public ByteSink {
    public:
        void write(std::string_view bytes) override { writes.emplace_back(bytes); }
        std::vector<std::string> writes;
    };
    auto sinkOwner = std::make_unique<RecordingSink>();
    RecordingSink& sink = *sinkOwner;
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
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname(master) == nullptr) {
        ::close(master);
        GTEST_SKIP() << "the pseudo-terminal could not be set up";
    }
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);

    TerminalKeyboard keyboard(terminal);
    ASSERT_TRUE(writeAll(master, "\x1b[1;5D"sv));
    EXPECT_EQ(keyboard.readKey(), (PcKey{0, 115}));
    keyboard.discardTypedAhead();  // tcflush on a real terminal
    EXPECT_FALSE(keyboard.hungUp());

    ::close(master);
    EXPECT_EQ(keyboard.readKey(), kCtrlBreak);
    EXPECT_TRUE(keyboard.hungUp());
    ::close(terminal);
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
