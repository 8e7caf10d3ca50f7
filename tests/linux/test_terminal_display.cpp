// The display on a terminal descriptor: one write per refresh, and a sink that
// drops what a vanished terminal can no longer take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/TerminalDisplay.h"
#include "support/VisibleBytes.h"

namespace velmor {
namespace {

using testing::visible;

class RecordingSink : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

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
