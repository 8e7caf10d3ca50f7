// The display on a terminal descriptor: one write per refresh, a resize seen without a
// signal when the terminal is not the controlling one, and a sink that drops what a
// vanished terminal can no longer take and never waits on one that stalled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "posix/SystemParts.h"
#include "posix/TerminalDisplay.h"
#include "posix/Waits.h"
#include "support/OneSignal.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSink.h"
#include "support/TerminalModel.h"
#include "support/VisibleBytes.h"

namespace velmor {
namespace {

using testing::OneSignal;
using testing::RecordingSink;
using testing::TerminalModel;
using testing::visible;

TEST(TerminalDisplayRefresh, RendersOnceAndForgetsTheEvents) {
    RecordingSink record;
    TerminalDisplay display(record, -1, 4, 6, {4, 6, true, false});
    display.setCursorVisibility(CursorVisibility::hidden);
    display.refresh();
    display.cell(1, 1).character = 'x';
    display.scrollUp(1, 3, 1, 7);
    display.ringBell();
    display.refresh();
    EXPECT_TRUE(display.events().empty());
    ASSERT_EQ(record.writes.size(), 2u);
    EXPECT_EQ(visible(record.writes[1]), visible("\x1b[1;3r\x1b[3H\n\a"))
        << "the x left the window with the scroll: nothing to draw but the bell";
    display.giveBack();
    EXPECT_EQ(record.writes.size(), 3u);
}

TEST(TerminalDisplayResize, AnotherTerminalsNewSizeIsSeenAtTheNextRefresh) {
    struct Case {
        const char* label;
        ResizeNotice resizes;
        bool repaints;
    };
    const Case kCases[] = {
        // Its resize comes as SIGWINCH; without one the size is not asked.
        {"the controlling terminal, no signal", ResizeNotice::signal, false},
        {"standard output's terminal, no signal comes", ResizeNotice::askedAtEachRefresh, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A pseudo-terminal whose size the test sets; the display asks it of the
        // terminal side, as it would of standard output.
        testing::PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        ASSERT_TRUE(pty.setSize(25, 80));
        RecordingSink record;
        TerminalDisplay display(record, pty.terminal, 25, 80, {25, 80, true, false}, c.resizes);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                display.cell(row, column).character =
                    static_cast<std::uint8_t>('A' + (row + column) % 26);
        display.setCursorRecord(20, 70);
        display.refresh();
        ASSERT_EQ(record.writes.size(), 1u);
        display.refresh();
        EXPECT_EQ(record.writes.size(), 1u) << "the same size: nothing to send";

        ASSERT_TRUE(pty.setSize(15, 50));
        display.refresh();
        if (!c.repaints) {
            EXPECT_EQ(record.writes.size(), 1u);
            display.resized();  // the SIGWINCH
            display.refresh();
            EXPECT_EQ(record.writes.size(), 2u) << "the signal repaints";
            continue;
        }
        ASSERT_EQ(record.writes.size(), 2u);
        // The repaint alone fills the smaller terminal with the window that holds
        // the cursor.
        TerminalModel terminal(15, 50);
        terminal.feed(record.writes[1]);
        EXPECT_TRUE(terminal.unknown().empty());
        const int top = 20 - terminal.cursorRow() + 1;
        const int left = 70 - terminal.cursorColumn() + 1;
        EXPECT_TRUE(top >= 1 && top + 14 <= 25 && left >= 1 && left + 49 <= 80)
            << "window from row " << top << ", column " << left;
        EXPECT_TRUE(testing::showsWindow(terminal, display, top, left));
        display.refresh();
        EXPECT_EQ(record.writes.size(), 2u) << "the new size is kept: no second repaint";
    }
}

class CountingWrites final : public WriteCalls {
public:
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        ++writes;
        return WriteCalls::write(fd, bytes, count);
    }
    int writes = 0;
};

TEST(FdSinkWrite, DeliversEveryByteAndDropsOutputToAVanishedTerminal) {
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    CountingWrites calls;
    FdSink sink(fds[1], nullptr, calls);
    sink.write("\x1b[Hframe");
    char buffer[32] = {};
    ASSERT_EQ(::read(fds[0], buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "\x1b[Hframe");

    ::close(fds[0]);  // nobody reads any more: EPIPE
    sink.write("lost");
    EXPECT_EQ(calls.writes, 2);
    sink.write("also lost");
    EXPECT_EQ(calls.writes, 2) << "returns at once, without a system call";
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &saved, nullptr);
}

// A terminal that does not drain: the write's wait is ended by an ending signal, the rest
// dropped; every later write gives it only what it takes at once, and never waits again.
TEST(FdSinkWrite, AStalledTerminalIsNotWaitedOnAgain) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string fill(1 << 20, 'x');  // more than the pipe holds
    OneSignal interruption(SIGTERM);
    Waits waits(&interruption);
    CountingWrites calls;
    FdSink sink(fds[1], &waits, calls);
    sink.write(fill);
    EXPECT_EQ(waits.endingSignal(), SIGTERM) << "the wait ended by the signal";
    EXPECT_TRUE(sink.stalled()) << "what is drawn from now on may not be seen";
    const int afterFirst = calls.writes;
    sink.write("the release");
    EXPECT_EQ(calls.writes, afterFirst + 1) << "one write that takes what fits, no wait";
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace velmor
