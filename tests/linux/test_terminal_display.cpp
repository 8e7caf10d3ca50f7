// The display on a terminal descriptor: one write per refresh, a resize seen
// without a signal when the terminal is not the controlling one, and a sink that
// drops what a vanished terminal can no longer take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/Signals.h"
#include "linux/TerminalDisplay.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSink.h"
#include "support/TerminalModel.h"
#include "support/VisibleBytes.h"

namespace velmor {
namespace {

using testing::RecordingSink;
using testing::TerminalModel;
using testing::visible;

TEST(TerminalDisplayRefresh, RendersOnceAndForgetsTheEvents) {
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& record = *sink;
    TerminalDisplay display(std::move(sink), -1, 4, 6, {4, 6, true, false});
    display.setCursorVisibility(CursorVisibility::hidden);
    display.refresh();
    display.cell(1, 1).character = 'x';
    display.scrollUp(1, 3, 1, 7);
    display.ringBell();
    display.refresh();
    EXPECT_TRUE(display.events().empty());
    EXPECT_EQ(display.refreshCount(), 2);
    ASSERT_EQ(record.writes.size(), 2u);
    EXPECT_EQ(visible(record.writes[1]), visible("\x1b[1;3r\x1b[3H\n\a"))
        << "the x left the window with the scroll: nothing to draw but the bell";
    display.release();
    EXPECT_EQ(record.writes.size(), 3u);
}

TEST(TerminalDisplayResize, AnotherTerminalsNewSizeIsSeenAfterTheNextWait) {
    struct Case {
        const char* label;
        ResizeNotice resizes;
        bool repaints;
    };
    const Case kCases[] = {
        // Its resize comes as SIGWINCH; without one the size is not asked.
        {"the controlling terminal, no signal", ResizeNotice::signal, false},
        {"standard output's terminal, no signal comes", ResizeNotice::askedAfterWaits, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        takeResize();  // no resize noted before this one
        // A pseudo-terminal whose size the test sets; the display asks it of the
        // terminal side, as it would of standard output.
        testing::PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        ASSERT_TRUE(pty.setSize(25, 80));
        auto sink = std::make_unique<RecordingSink>();
        RecordingSink& record = *sink;
        TerminalDisplay display(std::move(sink), pty.terminal, 25, 80, {25, 80, true, false},
                                c.resizes);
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
        EXPECT_EQ(record.writes.size(), 1u)
            << "a refresh with no wait before it (between two keys) does not ask";
        display.waitingForInput();
        display.refresh();
        if (!c.repaints) {
            EXPECT_EQ(record.writes.size(), 1u);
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
        display.waitingForInput();
        display.refresh();
        EXPECT_EQ(record.writes.size(), 2u) << "the new size is kept: no second repaint";
    }
}

// The crash and stop paths are told the bytes that give the cursor's shape back
// whenever they change, and only then.
TEST(TerminalDisplayRefresh, TellsTheShapeGivenBackAsItChanges) {
    auto sink = std::make_unique<RecordingSink>();
    TerminalDisplay display(std::move(sink), -1, 4, 6, {4, 6, true, false});
    std::vector<std::string> told;
    display.shapeGivenBackChanged = [&told](std::string_view bytes) { told.emplace_back(bytes); };
    display.takeKeyboard({KeypadMode::numeric, CursorShapes::askedFor});
    display.setCursorVisibility(CursorVisibility::shown);
    display.refresh();
    EXPECT_EQ(told, std::vector<std::string>{"\x1b[0 q"}) << "a shape set, the style unknown";
    display.setCursorShape({4, 7});
    display.refresh();
    display.terminalReported({TerminalReport::Kind::cursorStyle, 2});
    display.terminalReported({TerminalReport::Kind::deviceAttributes, 0});
    EXPECT_EQ(told, (std::vector<std::string>{"\x1b[0 q", "\x1b[2 q"})) << "the style learned";
    display.release();
    EXPECT_EQ(told, (std::vector<std::string>{"\x1b[0 q", "\x1b[2 q", ""})) << "given back";
}

TEST(FdSinkWrite, DeliversEveryByteAndDropsOutputToAVanishedTerminal) {
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FdSink sink(fds[1]);
    sink.write("\x1b[Hframe");
    char buffer[32] = {};
    ASSERT_EQ(::read(fds[0], buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "\x1b[Hframe");
    EXPECT_FALSE(sink.gone());

    ::close(fds[0]);  // nobody reads any more: EPIPE
    sink.write("lost");
    EXPECT_TRUE(sink.gone());
    sink.write("also lost");  // returns at once, without a retry loop
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
}  // namespace velmor
