// The terminal renderer's bytes, against a recording sink on a tiny display.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "support/RecordingSink.h"
#include "support/TerminalModel.h"
#include "support/VisibleBytes.h"
#include "terminal/TerminalRenderer.h"

namespace velmor {
namespace {

using testing::RecordingSink;
using testing::showsWindow;
using testing::TerminalModel;
using testing::visible;

constexpr char kTakeOver[] = "\x1b[0m\x1b[r\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";

// A 4-row, 6-column screen (text window rows 1 to 3) on a terminal of the same
// size, already taken over, with the hardware cursor hidden; with `keyboard`,
// the run reads its keys from the terminal.
class RendererTest : public ::testing::Test {
protected:
    explicit RendererTest(TerminalTraits traits = {4, 6, true, false},
                          std::optional<KeyboardTakeOver> keyboard = std::nullopt)
        : renderer(sink, 4, 6, traits), keyboard_(keyboard) {
        display.setCursorVisibility(CursorVisibility::hidden);
        if (keyboard_) renderer.takeKeyboard(*keyboard_);
    }

    void SetUp() override {
        // The keypad's normal mode goes with the take-over while the keys come
        // from the terminal.
        const std::string keypad = keyboard_ ? "\x1b>" : "";
        ASSERT_EQ(visible(refresh()),
                  visible("\x1b[0m\x1b[r\x1b[?7l\x1b[?25l" + keypad + "\x1b[H\x1b[2J"));
    }

    // One refresh: the bytes of its one write ("" when nothing was written).
    std::string refresh() {
        const std::size_t before = sink.writes.size();
        renderer.render(display);
        display.refresh();
        EXPECT_LE(sink.writes.size(), before + 1) << "more than one write in a refresh";
        return sink.writes.size() > before ? sink.writes.back() : std::string();
    }

    std::string release() {
        const std::size_t before = sink.writes.size();
        renderer.giveBack(display);
        EXPECT_LE(sink.writes.size(), before + 1) << "more than one write in a release";
        return sink.writes.size() > before ? sink.writes.back() : std::string();
    }

    void put(int row, int column, std::string_view text, std::uint8_t attribute = 7) {
        for (char c : text)
            display.cell(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
    }

    RecordingSink sink;
    Display display{4, 6};
    TerminalRenderer renderer;

private:
    std::optional<KeyboardTakeOver> keyboard_;
};

// The same, with the keys read from the terminal (of no known kind: nothing is
// asked, and the end resets the cursor's shape).
class KeyboardRendererTest : public RendererTest {
protected:
    KeyboardRendererTest()
        : RendererTest({4, 6, true, false},
                       KeyboardTakeOver{KeypadMode::numeric, CursorShapes::reset}) {}
};

TEST_F(RendererTest, SendsOnlyTheCellsThatDiffer) {
    struct Case {
        const char* label;
        int row;
        int column;
        const char* text;
        const char* expected;
    };
    const Case kCases[] = {
        // Topic: where the cursor moves.
        {"down a row by a line feed, along it by the column", 2, 6, "x", "\n\x1b[6Gx"},
        {"cells that follow each other need one move", 1, 1, "ab", "\x1b[Hab"},
        {"a row start a few rows down: line feeds", 3, 1, "q", "\r\n\nq"},
        {"the bottom-right cell is written like any other", 4, 6, "z", "\x1b[4;6Hz"},
        // Topic: unchanged cells.
        {"a cell stored again with the same content sends nothing", 1, 1, "ab", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        put(c.row, c.column, c.text);
        EXPECT_EQ(visible(refresh()), visible(c.expected));
    }
    EXPECT_EQ(refresh(), "") << "nothing changed";
}

TEST_F(RendererTest, DoesNotTrustTheCursorAfterTheLastColumn) {
    // With autowrap off the terminal leaves the cursor in the last column: only
    // its row is known, and the next row is reached by a carriage return and a
    // line feed, never by a line feed alone or a move back.
    put(1, 6, "x");
    put(2, 1, "y");
    EXPECT_EQ(visible(refresh()), visible("\x1b[6Gx\r\ny"));
    put(2, 5, "z");
    EXPECT_EQ(visible(refresh()), visible("   z")) << "then a short gap sent again";
}

TEST_F(RendererTest, ScrollsTheTextWindowThroughTheScrollRegion) {
    put(1, 1, "aaaaaa");
    put(2, 1, "bbbbbb");
    put(3, 1, "cccccc");
    put(4, 1, "keys");
    refresh();

    display.scrollUp(1, 3, 1, 7);
    put(3, 1, "dddddd");
    EXPECT_EQ(visible(refresh()), visible("\x1b[1;3r\x1b[3H\ndddddd"))
        << "only the new row is drawn";

    // The region stays set: the next scroll needs only the line feed.
    display.scrollUp(1, 3, 1, 7);
    put(3, 1, "eeeeee");
    EXPECT_EQ(visible(refresh()), visible("\r\neeeeee"))
        << "after the last column the row is known: a carriage return reaches its start";

    // Several scrolls before one refresh become one.
    display.scrollUp(1, 3, 1, 7);
    display.scrollUp(1, 3, 1, 7);
    put(3, 1, "ffffff");
    EXPECT_EQ(visible(refresh()), visible("\r\n\nffffff"));
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const std::vector<std::uint8_t> expected[] = {{'e', 'e', 'e', 'e', 'e', 'e'},
                                                      {' ', ' ', ' ', ' ', ' ', ' '},
                                                      {'f', 'f', 'f', 'f', 'f', 'f'},
                                                      {'k', 'e', 'y', 's', ' ', ' '}};
        EXPECT_EQ(display.rowText(row), expected[row - 1]);
    }
}

TEST_F(RendererTest, AScrollOfMoreRowsThanTheWindowLeavesItBlank) {
    put(1, 1, "aaaaaa");
    put(2, 1, "bbbbbb");
    put(3, 1, "cccccc");
    refresh();
    for (int i = 0; i < 5; ++i) display.scrollUp(1, 3, 1, 7);
    EXPECT_EQ(visible(refresh()), visible("\x1b[1;3r\x1b[3H\n\n\n"));
}

TEST_F(RendererTest, ScrollsTheWholeScreenAsTeletypeOutputDoes) {
    put(4, 1, "last");
    refresh();
    display.setCursorRecord(4, 1);
    display.teletype('\n');
    EXPECT_EQ(visible(refresh()), visible("\x1b[1;4r\x1b[4H\n"));
    EXPECT_EQ(display.rowText(3), (std::vector<std::uint8_t>{'l', 'a', 's', 't', ' ', ' '}));
}

TEST_F(RendererTest, ClearsTheTextWindowWithOneErase) {
    put(1, 1, "aaaaaa");
    put(3, 1, "cccccc");
    put(4, 1, "keys");
    refresh();

    display.scrollUp(1, 3, 0, 7);
    EXPECT_EQ(visible(refresh()), visible("\x1b[2J\rkeys"))
        << "the erase takes row H too, which is drawn again; the cursor stays";

    put(2, 2, "x");
    refresh();
    display.scrollUp(1, 3, 0, 7);
    display.writeRepeated(4, 1, ' ', 7, 6);
    EXPECT_EQ(visible(refresh()), visible("\x1b[2J"));
}

TEST_F(RendererTest, LeavesSmallerBlanksToTheCellDiff) {
    put(2, 1, "bb");
    refresh();
    display.scrollUp(2, 2, 0, 7);
    EXPECT_EQ(visible(refresh()), visible("\r  "));
}

TEST_F(RendererTest, RingsTheBell) {
    display.ringBell();
    EXPECT_EQ(refresh(), "\a");
    EXPECT_EQ(refresh(), "");
}

TEST_F(KeyboardRendererTest, SendsTheCursorShapeOnlyWhenItChanges) {
    struct Case {
        const char* label;
        bool visible;
        CursorShape shape;
        int row;
        int column;
        const char* expected;
    };
    const Case kCases[] = {
        {"shown in the normal shape: underline", true, {7, 7}, 2, 3, "\n  \x1b[4 q\x1b[?25h"},
        {"nothing changed", true, {7, 7}, 2, 3, ""},
        {"moved", true, {7, 7}, 2, 4, " "},
        {"the insert shape: block", true, {4, 7}, 2, 4, "\x1b[2 q"},
        {"hidden", false, {4, 7}, 2, 4, "\x1b[?25l"},
        {"hidden again", false, {4, 7}, 2, 4, ""},
        {"shown again in the same shape", true, {4, 7}, 2, 4, "\x1b[?25h"},
        {"a start line of 6 counts as underline", true, {6, 7}, 2, 4, "\x1b[4 q"},
        {"the pending wrap shows it in the last column", true, {6, 7}, 2, 7, "  "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        display.setCursorVisibility(c.visible ? CursorVisibility::shown : CursorVisibility::hidden);
        display.setCursorShape(c.shape);
        display.setCursorRecord(c.row, c.column);
        EXPECT_EQ(visible(refresh()), visible(c.expected));
    }
}

class LinuxConsoleRendererTest : public RendererTest {
protected:
    LinuxConsoleRendererTest()
        : RendererTest({4, 6, true, true},
                       KeyboardTakeOver{KeypadMode::numeric, CursorShapes::askedFor}) {}
};

TEST_F(LinuxConsoleRendererTest, SetsTheCursorShapeTheLinuxConsoleWay) {
    display.setCursorRecord(2, 3);
    display.setCursorVisibility(CursorVisibility::shown);
    EXPECT_EQ(visible(refresh()), visible("\n  \x1b[?2c\x1b[?25h"));
    display.setCursorShape({4, 7});
    EXPECT_EQ(visible(refresh()), visible("\x1b[?8c"));
    EXPECT_EQ(visible(release()), visible("\x1b[?7h\x1b[?0c"));
}

TEST_F(KeyboardRendererTest, ReleaseGivesTheModesBackAtTheCursorRecord) {
    display.setCursorVisibility(CursorVisibility::shown);
    display.setCursorRecord(2, 1);
    put(3, 1, "ab");
    refresh();
    display.scrollUp(1, 3, 1, 7);
    display.setCursorRecord(3, 1);
    refresh();

    put(1, 1, "end");
    display.setCursorRecord(3, 4);
    EXPECT_EQ(visible(release()), visible("\x1b[Hend\x1b[r\x1b[?7h\x1b[3;4H\x1b[0 q"))
        << "pending cells first, then the region, autowrap, place, shape (the keypad is in "
           "its normal mode and the cursor shown already)";
    EXPECT_EQ(release(), "") << "a second release has nothing to give back";
    EXPECT_EQ(refresh(), "") << "an idle refresh does not take the terminal over again";
}

TEST_F(RendererTest, ReleaseAtThePendingWrapPutsThePromptOnTheNextRow) {
    display.setCursorRecord(2, 7);
    EXPECT_EQ(visible(release()), visible("\x1b[?7h\x1b>\n\r\n\x1b[?25h"));
}

TEST_F(RendererTest, DrawingAfterReleaseTakesTheTerminalBackWithoutClearing) {
    release();
    put(1, 1, "x");
    EXPECT_EQ(visible(refresh()), visible("\x1b[0m\x1b[r\x1b[?7l\x1b[?25l\x1b[Hx"));
}

// While the keys come from the terminal, the take-over sets the keypad's mode, the cursor
// shows its shape where the terminal lets it, and the first take-over asks for the cursor
// style where the terminal answers; the end gives back the style the terminal reported, the
// rxvt default, or the reset where the style could not be learned, and nothing where no
// shape was set. The crash and stop paths are given the same bytes (shapeGivenBack).
TEST(RendererKeyboard, TheCursorShapeIsSetAndGivenBackAsTheTerminalAllows) {
    using Kind = TerminalReport::Kind;
    const std::string kAsk = "\x1bP$q q\x1b\\\x1b[c";
    const KeyboardTakeOver kAsked{KeypadMode::numeric, CursorShapes::askedFor};
    struct Case {
        const char* label;
        bool linuxConsole;
        std::optional<KeyboardTakeOver> takeOver;  // none: the keys come from a file
        std::vector<TerminalReport> answers;
        std::string takeOverBytes;   // after the hidden cursor, before the clear
        bool awaiting;               // still waiting for an answer at the end
        std::string shapeSet;        // the normal shape in the first frame ("": none)
        std::string backUnanswered;  // given back once the shape is set, before any answer
        std::string back;            // given back after the answers: what the end sends
    };
    const Case kCases[] = {
        // Topic: the answer decides the shape at the end.
        {"steady block reported",
         false,
         kAsked,
         {{Kind::cursorStyle, 2}, {Kind::deviceAttributes, 0}},
         "\x1b>" + kAsk,
         false,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[2 q"},
        {"blinking underline reported",
         false,
         kAsked,
         {{Kind::cursorStyle, 3}, {Kind::deviceAttributes, 0}},
         "\x1b>" + kAsk,
         false,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[3 q"},
        {"not supported: the reset",
         false,
         kAsked,
         {{Kind::deviceAttributes, 0}},
         "\x1b>" + kAsk,
         false,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[0 q"},
        {"no answer yet: the reset, the answer still awaited",
         false,
         kAsked,
         {},
         "\x1b>" + kAsk,
         true,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[0 q"},
        {"tmux: application keypad, asked",
         false,
         KeyboardTakeOver{KeypadMode::application, CursorShapes::askedFor},
         {{Kind::cursorStyle, 1}, {Kind::deviceAttributes, 0}},
         "\x1b=" + kAsk,
         false,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[1 q"},
        // Topic: where nothing is asked.
        {"rxvt: not asked, its steady block given back",
         false,
         KeyboardTakeOver{KeypadMode::numeric, CursorShapes::steadyBlockBack},
         {{Kind::deviceAttributes, 0}},
         "\x1b>",
         false,
         "\x1b[4 q",
         "\x1b[2 q",
         "\x1b[2 q"},
        {"not asked: an answer is not believed",
         false,
         KeyboardTakeOver{KeypadMode::numeric, CursorShapes::reset},
         {{Kind::cursorStyle, 2}},
         "\x1b>",
         false,
         "\x1b[4 q",
         "\x1b[0 q",
         "\x1b[0 q"},
        {"the Linux console is not asked and has its own reset",
         true,
         kAsked,
         {},
         "\x1b>",
         false,
         "\x1b[?2c",
         "\x1b[?0c",
         "\x1b[?0c"},
        // Topic: where the shape is never set.
        {"GNU screen: the shape left alone",
         false,
         KeyboardTakeOver{KeypadMode::numeric, CursorShapes::untouched},
         {},
         "\x1b>",
         false,
         "",
         "",
         ""},
        {"answers from a file: the terminal's shape left alone",
         false,
         std::nullopt,
         {{Kind::cursorStyle, 2}, {Kind::deviceAttributes, 0}},
         "",
         false,
         "",
         "",
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RecordingSink sink;
        Display display{4, 6};
        TerminalRenderer renderer(sink, 4, 6, {4, 6, true, c.linuxConsole});
        if (c.takeOver) renderer.takeKeyboard(*c.takeOver);
        display.setCursorVisibility(CursorVisibility::shown);
        EXPECT_EQ(renderer.shapeGivenBack(), "") << "nothing set before the first frame";
        renderer.render(display);
        ASSERT_EQ(sink.writes.size(), 1u) << "the first frame is the one write at the start";
        const std::string& first = sink.writes[0];
        EXPECT_EQ(visible(first.substr(0, first.find("\x1b[H\x1b[2J"))),
                  visible("\x1b[0m\x1b[r\x1b[?7l\x1b[?25l" + c.takeOverBytes));
        if (c.shapeSet.empty()) {
            for (const char* shape : {"\x1b[4 q", "\x1b[2 q", "\x1b[?2c", "\x1b[?8c"})
                EXPECT_EQ(first.find(shape), std::string::npos) << visible(first);
        } else {
            EXPECT_NE(first.find(c.shapeSet), std::string::npos) << visible(first);
        }
        EXPECT_EQ(visible(std::string(renderer.shapeGivenBack())), visible(c.backUnanswered));
        for (const TerminalReport& answer : c.answers) renderer.terminalReported(answer);
        EXPECT_EQ(renderer.awaitingAnswers(), c.awaiting);
        EXPECT_EQ(visible(std::string(renderer.shapeGivenBack())), visible(c.back));
        // A repaint (after a resize or a continue) sets the keypad again, asks nothing.
        renderer.requestRepaint();
        display.setCursorShape({4, 7});
        renderer.render(display);
        ASSERT_EQ(sink.writes.size(), 2u);
        EXPECT_EQ(sink.writes[1].find(kAsk), std::string::npos) << "asked once";
        if (c.takeOver) {
            EXPECT_NE(sink.writes[1].find(c.takeOver->keypad == KeypadMode::application ? "\x1b="
                                                                                        : "\x1b>"),
                      std::string::npos);
        }
        EXPECT_EQ(
            sink.writes[1].find(c.linuxConsole ? "\x1b[?8c" : "\x1b[2 q") != std::string::npos,
            !c.shapeSet.empty())
            << "the insert shape, where shapes are set: " << visible(sink.writes[1]);
        renderer.giveBack(display);
        ASSERT_EQ(sink.writes.size(), 3u) << "one write at the end";
        const std::string& end = sink.writes[2];
        if (c.back.empty()) {
            EXPECT_EQ(end.find(" q"), std::string::npos) << visible(end);
            EXPECT_EQ(end.find("\x1b[?0c"), std::string::npos) << visible(end);
        } else {
            EXPECT_NE(end.find(c.back), std::string::npos) << visible(end);
        }
        EXPECT_EQ(renderer.shapeGivenBack(), "") << "given back: nothing left for a crash";
        // The keypad's normal mode, unless the take-over set it already.
        const bool keypadSet = c.takeOver && c.takeOver->keypad == KeypadMode::numeric;
        EXPECT_EQ(end.find("\x1b>") == std::string::npos, keypadSet) << visible(end);
        EXPECT_EQ(end.find("\x1b[?25h"), std::string::npos) << "the cursor is shown already";
    }
}

TEST(RendererStart, ReleaseBeforeAnyRefreshDrawsOnlyADisplayDrawnInto) {
    // Untouched (a start-up failure): the terminal is left alone. Drawn into
    // (a run that read no key from the terminal): the first frame and the
    // release go out in one write, which asks the terminal nothing.
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn into" : "untouched");
        RecordingSink sink;
        Display display{4, 6};
        TerminalRenderer renderer(sink, 4, 6, {4, 6, true, false});
        renderer.takeKeyboard({KeypadMode::numeric, CursorShapes::askedFor});
        if (drawn) display.cell(1, 1).character = 'x';
        renderer.giveBack(display);
        if (!drawn) {
            EXPECT_TRUE(sink.writes.empty());
            continue;
        }
        ASSERT_EQ(sink.writes.size(), 1u);
        EXPECT_NE(sink.writes[0].find("\x1b[2J"), std::string::npos) << "taken over, cleared";
        EXPECT_NE(sink.writes[0].find('x'), std::string::npos);
        EXPECT_EQ(sink.writes[0].find("\x1bP"), std::string::npos) << "no question asked";
        EXPECT_FALSE(renderer.awaitingAnswers());
    }
}

TEST(RendererStart, TheFirstRefreshIgnoresEarlierScrollsButNotTheBell) {
    RecordingSink sink;
    Display display{4, 6};
    display.setCursorVisibility(CursorVisibility::hidden);
    TerminalRenderer renderer(sink, 4, 6, {4, 6, true, false});
    display.scrollUp(1, 3, 0, 7);
    display.scrollUp(1, 3, 1, 7);
    display.ringBell();
    display.cell(2, 2).character = 'x';
    renderer.render(display);
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(visible(sink.writes[0]), visible(std::string(kTakeOver) + "\a\n x"));
}

TEST_F(RendererTest, TranslatesAttributesToTerminalColours) {
    struct Case {
        const char* label;
        std::uint8_t attribute;
        const char* sgr;
    };
    const Case kCases[] = {
        {"light grey on black: the default colours, in force after the take-over", 0x07, ""},
        {"yellow on blue: intense brown is a bright foreground", 0x1E, "\x1b[0;93;44m"},
        {"red on cyan, blinking", 0xB4, "\x1b[0;5;31;46m"},
        {"back to light grey on black: SGR 0", 0x07, "\x1b[0m"},
        {"black on light grey", 0x70, "\x1b[0;30;47m"},
        {"the same attribute again needs no SGR", 0x70, ""},
    };
    char character = 'a';
    const char* move = "\n ";  // from the top left; then one back from the cell after it
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        display.cell(2, 2) = Cell{static_cast<std::uint8_t>(character), c.attribute};
        EXPECT_EQ(visible(refresh()), visible(std::string(move) + c.sgr + character));
        move = "\b";
        ++character;
    }
}

TEST(RendererGlyphs, DrawsEachByteAsItsGlyph) {
    struct Case {
        const char* label;
        bool utf8;
        std::uint8_t character;
        const char* expected;
    };
    const Case kCases[] = {
        // Topic: a UTF-8 locale.
        {"ASCII as itself", true, 'A', "A"},
        {"a shade block", true, 0xB0, "\xe2\x96\x91"},
        {"a control code's glyph", true, 0x01, "\xe2\x98\xba"},
        {"byte 0 as a blank", true, 0x00, " "},
        {"the house glyph at 127", true, 0x7F, "\xe2\x8c\x82"},
        // Topic: any other locale.
        {"ASCII as itself", false, '~', "~"},
        {"a byte above 126", false, 0xB0, "?"},
        {"byte 127", false, 0x7F, "?"},
        {"a control code", false, 0x01, "?"},
        {"byte 0 as a blank", false, 0x00, " "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RecordingSink sink;
        Display display{4, 6};
        display.setCursorVisibility(CursorVisibility::hidden);
        TerminalRenderer renderer(sink, 4, 6, {4, 6, c.utf8, false});
        renderer.render(display);
        display.refresh();
        display.cell(2, 2) = Cell{c.character, 7};
        renderer.render(display);
        ASSERT_FALSE(sink.writes.empty());
        EXPECT_EQ(visible(sink.writes.back()), visible(std::string("\n ") + c.expected));
    }
}

// ---- A terminal smaller than the screen ---------------------------------------------

// A screen of `rows` x `columns` on a smaller terminal, with a model of that
// terminal fed every byte the renderer sends.
struct WindowRig {
    WindowRig(int rows, int columns, int terminalRows, int terminalColumns)
        : display(rows, columns),
          renderer(sink, rows, columns, {terminalRows, terminalColumns, true, false}),
          terminal(terminalRows, terminalColumns) {
        for (int row = 1; row < rows; ++row) {
            const std::string text = "r" + std::to_string(row) + "abcdefghijklmnopqrstuvwxyz";
            for (int column = 1; column <= columns; ++column)
                display.cell(row, column).character = static_cast<std::uint8_t>(text[column - 1]);
        }
        display.setCursorVisibility(CursorVisibility::shown);
    }
    // One refresh; the bytes it sent.
    std::string refresh() {
        const std::size_t before = sink.writes.size();
        renderer.render(display);
        display.refresh();
        EXPECT_LE(sink.writes.size(), before + 1) << "more than one write in a refresh";
        const std::string bytes = sink.writes.size() > before ? sink.writes.back() : std::string();
        terminal.feed(bytes);
        return bytes;
    }
    void resize(int terminalRows, int terminalColumns) {
        renderer.resize(terminalRows, terminalColumns);
        terminal = TerminalModel(terminalRows, terminalColumns);  // what it showed is gone
    }

    RecordingSink sink;
    Display display;
    TerminalRenderer renderer;
    TerminalModel terminal;
};

TEST(RendererWindow, HoldsTheCursorAndMovesOnlyWhenItWouldLeave) {
    // A 6 x 6 screen (text window rows 1 to 5) on a terminal of 3 rows and 6 columns.
    struct Case {
        const char* label;
        int row;
        int column;
        bool cursorShown;
        int top;  // the screen row on the terminal's first row
    };
    const Case kCases[] = {
        // Topic: the cursor going down.
        {"at the top", 1, 1, true, 1},
        {"down to the terminal's last row: no move", 3, 1, true, 1},
        {"one row further: the window follows by one row", 4, 2, true, 2},
        {"the text window's bottom row", 5, 6, true, 3},
        {"the pending wrap", 5, 7, true, 3},
        // Topic: the cursor going up.
        {"up within the window: no move", 3, 1, true, 3},
        {"above it: the window follows", 2, 4, true, 2},
        // Topic: a hidden cursor: the window holds the cursor record.
        {"hidden at the bottom", 5, 1, false, 3},
        {"hidden at the top", 1, 1, false, 1},
    };
    WindowRig rig(6, 6, 3, 6);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        rig.display.setCursorVisibility(c.cursorShown ? CursorVisibility::shown
                                                      : CursorVisibility::hidden);
        rig.display.setCursorRecord(c.row, c.column);
        if (c.column <= 6) rig.display.cell(c.row, c.column).character = 'X';
        rig.refresh();
        EXPECT_TRUE(showsWindow(rig.terminal, rig.display, c.top, 1));
        EXPECT_EQ(rig.terminal.cursorShown(), c.cursorShown);
        if (c.cursorShown) {
            EXPECT_EQ(rig.terminal.cursorRow(), c.row - c.top + 1);
            EXPECT_EQ(rig.terminal.cursorColumn(), std::min(c.column, 6));
        }
    }
}

TEST(RendererWindow, AMoveByARowScrollsTheRowsThatStay) {
    WindowRig rig(6, 6, 3, 6);
    rig.display.setCursorRecord(3, 1);
    rig.refresh();
    rig.display.setCursorRecord(4, 1);
    const std::string bytes = rig.refresh();
    EXPECT_TRUE(showsWindow(rig.terminal, rig.display, 2, 1));
    EXPECT_EQ(bytes.find("r2"), std::string::npos)
        << "rows that stay are not sent: " << visible(bytes);
    EXPECT_EQ(bytes.find("r3"), std::string::npos) << visible(bytes);
    EXPECT_NE(bytes.find("r4"), std::string::npos) << visible(bytes);

    rig.display.setCursorRecord(1, 1);
    const std::string back = rig.refresh();
    EXPECT_TRUE(showsWindow(rig.terminal, rig.display, 1, 1));
    EXPECT_EQ(back.find("r2"), std::string::npos) << "back up: " << visible(back);
}

TEST(RendererWindow, OneRowShortTheKeyLineKeepsTheLastRow) {
    // A 6 x 4 screen (text window rows 1 to 3, the key line row 4) on 3 rows.
    struct Case {
        const char* label;
        const char* keyLine;  // row 4
        int row;              // the cursor's
        int top;
        bool keyLineKept;
    };
    const Case kCases[] = {
        {"key line off: the text window fills the terminal", "", 3, 1, false},
        {"key line on: it keeps the last row, the window holds the cursor above it", "1 2", 3, 2,
         true},
        {"the cursor going up moves the window, not the key line", "1 2", 1, 1, true},
        {"key line off again: the text window is back", "", 3, 1, false},
        {"key line on at the top of the window", "1 2", 1, 1, true},
        {"the cursor on the key line's row: the rows above it are shown", "Hit", 4, 2, true},
    };
    WindowRig rig(4, 6, 3, 6);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        rig.display.writeRepeated(4, 1, ' ', 7, 6);
        for (int i = 0; c.keyLine[i] != '\0'; ++i)
            rig.display.cell(4, i + 1).character = static_cast<std::uint8_t>(c.keyLine[i]);
        rig.display.setCursorRecord(c.row, 4);
        rig.refresh();
        EXPECT_TRUE(showsWindow(rig.terminal, rig.display, c.top, 1, c.keyLineKept));
        EXPECT_EQ(rig.terminal.cursorRow(), c.row == 4 ? 3 : c.row - c.top + 1);
    }
}

TEST(RendererWindow, ScrollsTheTextWindowWhereTheTerminalShowsIt) {
    struct Case {
        const char* label;
        int rows;          // the screen's
        int terminalRows;  // the terminal's, 6 columns both
        const char* keyLine;
        int top;
        bool keyLineKept;
        const char* region;  // the scroll region the terminal scrolls in
    };
    const Case kCases[] = {
        {"the window at the text window's foot", 6, 3, "", 3, false, "\x1b[1;3r"},
        {"one row short, the key line on: the rows above it", 4, 3, "1", 2, true, "\x1b[1;2r"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        WindowRig rig(c.rows, 6, c.terminalRows, 6);
        for (int i = 0; c.keyLine[i] != '\0'; ++i)
            rig.display.cell(c.rows, i + 1).character = static_cast<std::uint8_t>(c.keyLine[i]);
        rig.display.setCursorRecord(c.rows - 1, 1);
        rig.refresh();
        ASSERT_TRUE(showsWindow(rig.terminal, rig.display, c.top, 1, c.keyLineKept));

        rig.display.scrollUp(1, c.rows - 1, 1, 7);
        for (int column = 1; column <= 6; ++column)
            rig.display.cell(c.rows - 1, column).character = 'n';
        const std::string bytes = rig.refresh();
        EXPECT_TRUE(showsWindow(rig.terminal, rig.display, c.top, 1, c.keyLineKept));
        EXPECT_NE(bytes.find(c.region), std::string::npos) << visible(bytes);
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "no repaint: " << visible(bytes);
    }
}

TEST(RendererWindow, MovesSidewaysOnATerminalNarrowerThanTheScreen) {
    // An 8-column screen on 5 columns.
    struct Case {
        const char* label;
        int column;
        int left;  // the screen column in the terminal's first column
    };
    const Case kCases[] = {
        {"left half", 5, 1},
        {"past the right edge", 7, 3},
        {"the last column", 8, 4},
        {"the pending wrap shows the last column", 9, 4},
        {"back within the window: no move", 5, 4},
        {"past the left edge", 2, 2},
    };
    WindowRig rig(4, 8, 4, 5);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        rig.display.setCursorRecord(2, c.column);
        rig.refresh();
        EXPECT_TRUE(showsWindow(rig.terminal, rig.display, 1, c.left));
        EXPECT_EQ(rig.terminal.cursorColumn(), std::min(c.column, 8) - c.left + 1);
    }
}

TEST(RendererWindow, ARepaintAfterAResizeShowsTheWindowOfTheNewSize) {
    WindowRig rig(6, 6, 6, 6);
    rig.display.setCursorRecord(5, 2);
    rig.refresh();
    ASSERT_TRUE(showsWindow(rig.terminal, rig.display, 1, 1));
    rig.resize(3, 6);
    rig.refresh();
    EXPECT_TRUE(showsWindow(rig.terminal, rig.display, 3, 1));
    EXPECT_EQ(rig.terminal.cursorRow(), 3);
    rig.resize(6, 6);
    rig.refresh();
    EXPECT_TRUE(showsWindow(rig.terminal, rig.display, 1, 1));
    EXPECT_EQ(rig.terminal.cursorRow(), 5);
}

TEST(RendererWindow, ReleaseLeavesThePromptOnTheTerminalsRowOfTheCursor) {
    struct Case {
        const char* label;
        int column;  // of the cursor record on the screen's row 5
        int row;     // where the terminal's cursor is left
        int left;
    };
    const Case kCases[] = {
        {"within the row", 3, 3, 3},
        {"at the pending wrap: on a row of its own, the terminal scrolled", 7, 3, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        WindowRig rig(6, 6, 3, 6);
        rig.display.setCursorRecord(5, c.column);
        rig.refresh();
        rig.renderer.giveBack(rig.display);
        rig.terminal.feed(rig.sink.writes.back());
        EXPECT_EQ(rig.terminal.cursorRow(), c.row);
        EXPECT_EQ(rig.terminal.cursorColumn(), c.left);
        EXPECT_TRUE(rig.terminal.autowrap());
        EXPECT_EQ(rig.terminal.regionBottom(), 3) << "the whole terminal scrolls again";
        EXPECT_EQ(rig.terminal.row(c.column == 7 ? 2 : 3), "r5abcd");
    }
}

TEST(RendererSize, ScrollsOnlyThePartOfTheWindowTheTerminalShows) {
    // A 4-row screen on a 2-row terminal: the region is cut to the terminal, and
    // the row that comes up from below it is drawn by the diff.
    RecordingSink sink;
    Display display{4, 6};
    display.setCursorVisibility(CursorVisibility::hidden);
    TerminalRenderer renderer(sink, 4, 6, {2, 6, true, false});
    display.cell(1, 1).character = 'a';
    display.cell(2, 1).character = 'b';
    display.cell(3, 1).character = 'c';
    renderer.render(display);
    display.refresh();
    display.scrollUp(1, 3, 1, 7);
    renderer.render(display);
    ASSERT_EQ(sink.writes.size(), 2u);
    EXPECT_EQ(visible(sink.writes.back()), visible("\x1b[1;2r\x1b[2H\nc"));
}

TEST_F(RendererTest, RepaintsEverythingAfterAResize) {
    put(1, 1, "ab");
    put(4, 6, "z");
    refresh();
    renderer.resize(4, 6);
    EXPECT_EQ(visible(refresh()), visible(std::string(kTakeOver) + "ab\x1b[4;6Hz"));
    EXPECT_EQ(refresh(), "");
}

// ---- Edits and cursor motion -----------------------------------------------------------

// A screen on a terminal of `terminalColumns`, both models fed every byte: the
// terminal in raw mode, and in its ordinary output mode where a line feed also
// returns the carriage. The same bytes must leave the same picture on both.
struct EditRig {
    EditRig(int rows, int columns, int terminalColumns)
        : display(rows, columns),
          renderer(sink, rows, columns, {rows, terminalColumns, true, false}),
          terminals{TerminalModel(rows, terminalColumns, testing::LineFeed::only),
                    TerminalModel(rows, terminalColumns, testing::LineFeed::withCarriageReturn)} {
        display.setCursorVisibility(CursorVisibility::hidden);
        refresh();
    }
    std::string refresh() {
        const std::size_t before = sink.writes.size();
        renderer.render(display);
        display.refresh();
        const std::string bytes = sink.writes.size() > before ? sink.writes.back() : std::string();
        for (TerminalModel& terminal : terminals) terminal.feed(bytes);
        return bytes;
    }
    void put(int row, std::string_view text, std::uint8_t attribute = 7) {
        display.writeRepeated(row, 1, ' ', 7, display.columns());
        int column = 1;
        for (char c : text)
            display.cell(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
    }
    ::testing::AssertionResult shows() const {
        for (const TerminalModel& terminal : terminals) {
            ::testing::AssertionResult result = showsWindow(terminal, display, 1, 1);
            if (!result) return result;
        }
        return ::testing::AssertionSuccess();
    }

    RecordingSink sink;
    Display display;
    TerminalRenderer renderer;
    TerminalModel terminals[2];
};

TEST(RendererEdits, MovesWhatTheTerminalShowsWithItsOwnInsertAndDelete) {
    struct Case {
        const char* label;
        int terminalColumns;  // the screen has 16
        const char* row1;     // before
        const char* row2;
        const char* newRow1;  // after
        const char* newRow2;
        const char* bytes;  // what is sent, or nullptr: drawn without an insert or delete
    };
    const Case kCases[] = {
        // Topic: within a row.
        {"a character inserted", 16, "abcdefghij", "", "abcxdefghij", "", "\x1b[4G\x1b[@x"},
        {"a character deleted", 16, "abcdefghij", "", "abcefghij", "", "\x1b[4G\x1b[P"},
        {"two characters deleted", 16, "abcdefghij", "", "abcfghij", "", "\x1b[4G\x1b[2P"},
        {"the rest of a row blanked: one erase to its end", 16, "abcdefghij", "", "ab", "",
         "\rab\x1b[K"},
        // Topic: a line that wraps onto the next row.
        {"an insert carries the last cell to the next row", 16, "abcdefghijklmnop", "qrstuvwx",
         "abcxdefghijklmno", "pqrstuvwx", "\x1b[1;4H\x1b[@x\r\n\x1b[@p"},
        {"a delete brings the next row's first cell back", 16, "abcdefghijklmnop", "qrstuvwx",
         "abcefghijklmnopq", "rstuvwx", "\x1b[1;4H\x1b[P\x1b[16Gq\r\n\x1b[P"},
        // Topic: a terminal wider than the screen.
        {"an insert pushes only blanks past the screen", 20, "abcdefghij", "", "abcxdefghij", "",
         "\x1b[4G\x1b[@x"},
        {"an insert that would push a character past the screen: drawn instead", 20,
         "abcdefghijklmnop", "", "abcxdefghijklmno", "", nullptr},
        {"a delete pulls in the blanks beyond the screen", 20, "abcdefghij", "", "abcefghij", "",
         "\x1b[4G\x1b[P"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EditRig rig(4, 16, c.terminalColumns);
        rig.put(1, c.row1);
        rig.put(2, c.row2);
        rig.refresh();
        rig.put(1, c.newRow1);
        rig.put(2, c.newRow2);
        const std::string bytes = rig.refresh();
        EXPECT_TRUE(rig.shows()) << visible(bytes);
        if (c.bytes != nullptr) {
            EXPECT_EQ(visible(bytes), visible(c.bytes));
        } else {
            EXPECT_EQ(bytes.find("\x1b[@"), std::string::npos) << visible(bytes);
        }
    }
}

TEST(RendererEdits, InsertsAndDeletesInTheDefaultColours) {
    // The blanks a terminal inserts or pulls in take the current background.
    EditRig rig(4, 16, 16);
    rig.put(1, "abcdefghij", 0x1E);
    rig.refresh();
    rig.put(1, "abdefghij", 0x1E);
    const std::string bytes = rig.refresh();
    EXPECT_TRUE(rig.shows()) << visible(bytes);
    EXPECT_EQ(visible(bytes), visible("\rab\x1b[0m\x1b[P"));
}

TEST(RendererMotion, TakesTheShortestWayThatIsSureToArrive) {
    struct Case {
        const char* label;
        int fromRow;  // where a glyph was drawn last (column 0: the cursor parked in column 1)
        int fromColumn;
        int row;  // where the next one goes
        int column;
        const char* move;
    };
    // A 16 x 6 screen, rows 1 to 5 full of dots; each case redraws one cell.
    const Case kCases[] = {
        // Topic: along the row.
        {"the next cell: nothing", 2, 2, 2, 3, ""},
        {"one back: a backspace", 2, 4, 2, 4, "\b"},
        {"the row's start: a carriage return", 2, 4, 2, 1, "\r"},
        {"a short gap: its cells sent again", 2, 1, 2, 5, "..."},
        {"near the row's start: a carriage return and a cell again", 2, 6, 2, 2, "\r."},
        {"far back: the column set outright", 2, 14, 2, 8, "\x1b[8G"},
        {"after the last column only the row is known: no move back", 2, 16, 2, 14, "\x1b[14G"},
        // Topic: to another row.
        {"the next row's start: carriage return and line feed", 2, 3, 3, 1, "\r\n"},
        {"from column 1, the next row's start: a line feed", 2, 0, 3, 1, "\n"},
        {"the row above, same column: cursor up", 3, 3, 2, 4, "\x1b[A"},
        {"far: the cursor position", 1, 3, 5, 12, "\x1b[5;12H"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EditRig rig(6, 16, 16);
        for (int row = 1; row <= 5; ++row) rig.put(row, "................");
        rig.refresh();
        if (c.fromColumn >= 1) {
            rig.display.cell(c.fromRow, c.fromColumn).character = 'a';
        } else {
            rig.display.setCursorVisibility(CursorVisibility::shown);
            rig.display.setCursorRecord(c.fromRow, 1);
        }
        rig.refresh();
        rig.display.setCursorVisibility(CursorVisibility::hidden);
        rig.refresh();
        rig.display.cell(c.row, c.column).character = 'b';
        const std::string bytes = rig.refresh();
        EXPECT_EQ(visible(bytes), visible(std::string(c.move) + "b"));
        EXPECT_TRUE(rig.shows()) << visible(bytes);
    }
}

TEST(RendererMotion, ALineFeedNeverScrollsAndAMoveNeverMeetsAMargin) {
    // With the scroll region set to the text window (rows 1 to 3), the key
    // line's row lies outside it: no line feed from the region's bottom row and
    // no move down across it.
    EditRig rig(4, 6, 6);
    rig.put(1, "aaaaaa");
    rig.put(2, "bbbbbb");
    rig.put(3, "cccccc");
    rig.refresh();
    rig.display.scrollUp(1, 3, 1, 7);
    rig.put(3, "dd");
    rig.refresh();
    ASSERT_TRUE(rig.shows());
    rig.put(4, "keys");
    const std::string bytes = rig.refresh();
    EXPECT_TRUE(rig.shows()) << visible(bytes);
    EXPECT_EQ(visible(bytes), visible("\x1b[4Hkeys"));
}

// Random edits of an 8 x 12 screen, as the console and the line editor make
// them (text, lines that grow or shrink across two rows, scrolls and clears of
// the text window, the key line, the cursor anywhere), on terminals of several
// sizes: after every refresh the terminal, in either output mode, shows the
// window that holds the cursor, and nothing outside the screen.
TEST(RendererProperty, EveryRefreshLeavesTheWindowOnTheTerminal) {
    struct Size {
        int rows;
        int columns;
    };
    const Size kTerminals[] = {{8, 12}, {7, 12}, {4, 12}, {8, 20}, {5, 9}, {3, 5}, {10, 15}};
    constexpr int kRows = 8;
    constexpr int kColumns = 12;
    std::uint32_t seed = 12345;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
    };
    for (const Size& size : kTerminals) {
        SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.columns));
        EditRig rig(kRows, kColumns, size.columns);
        rig.renderer.resize(size.rows, size.columns);
        for (TerminalModel& terminal : rig.terminals)
            terminal = TerminalModel(size.rows, size.columns,
                                     &terminal == &rig.terminals[0]
                                         ? testing::LineFeed::only
                                         : testing::LineFeed::withCarriageReturn);
        rig.display.setCursorVisibility(CursorVisibility::shown);
        for (int step = 0; step < 400; ++step) {
            Display& display = rig.display;
            const std::uint8_t attribute = next(8) == 0 ? 0x1E : 7;
            switch (next(8)) {
            case 0:
            case 1: {  // text at a place in the text window
                const int row = 1 + next(kRows - 1);
                int column = 1 + next(kColumns);
                for (int i = next(15); i >= 0 && column <= kColumns; --i)
                    display.cell(row, column++) =
                        Cell{static_cast<std::uint8_t>('a' + next(26)), attribute};
                break;
            }
            case 2:
            case 3: {  // a line over two rows: characters inserted or deleted in it
                const int row = 1 + next(kRows - 2);
                std::vector<Cell> line;
                for (int r = row; r <= row + 1; ++r)
                    for (int column = 1; column <= kColumns; ++column)
                        line.push_back(display.cell(r, column));
                const auto at = line.begin() + next(static_cast<int>(line.size()));
                const int count = 1 + next(3);
                if (next(2) == 0) {
                    line.insert(at, static_cast<std::size_t>(count),
                                Cell{static_cast<std::uint8_t>('A' + next(26)), attribute});
                } else {
                    line.erase(at, at + std::min<std::ptrdiff_t>(count, line.end() - at));
                }
                line.resize(2 * kColumns, Cell{});
                for (int i = 0; i < 2 * kColumns; ++i)
                    display.cell(row + i / kColumns, 1 + i % kColumns) =
                        line[static_cast<std::size_t>(i)];
                break;
            }
            case 4: display.scrollUp(1, kRows - 1, next(4) == 0 ? 0 : 1 + next(2), 7); break;
            case 5:  // the key line on or off
                display.writeRepeated(kRows, 1, ' ', 7, kColumns);
                if (next(2) == 0)
                    for (int column = 1; column <= kColumns; column += 4)
                        display.cell(kRows, column).character = '1';
                break;
            case 6:  // teletype output, which may scroll the whole screen
                display.setCursorRecord(1 + next(kRows), 1 + next(kColumns + 1));
                display.teletype(next(3) == 0 ? '\n' : 'T');
                break;
            case 7: display.setCursorShape(next(2) == 0 ? CursorShape{7, 7} : CursorShape{4, 7});
            }
            if (next(3) != 0) display.setCursorRecord(1 + next(kRows), 1 + next(kColumns + 1));
            const std::string bytes = rig.refresh();
            // The window is where the terminal's cursor tells: it stands on the
            // cursor record, the pending wrap in the last column.
            const TerminalModel& terminal = rig.terminals[0];
            const bool keyLineKept = size.rows == kRows - 1 && [&] {
                for (int column = 1; column <= kColumns; ++column)
                    if (display.cell(kRows, column) != Cell{}) return true;
                return false;
            }();
            const int recordColumn = std::min(display.recordColumn(), kColumns);
            const int left = recordColumn - terminal.cursorColumn() + 1;
            int top = display.recordRow() - terminal.cursorRow() + 1;
            if (keyLineKept && display.recordRow() == kRows)
                top = std::max(1, kRows - (size.rows - 1));
            ASSERT_TRUE(terminal.cursorShown());
            for (const TerminalModel& model : rig.terminals)
                ASSERT_TRUE(showsWindow(model, display, top, left, keyLineKept))
                    << "step " << step << ": " << visible(bytes);
            ASSERT_EQ(rig.terminals[1].cursorRow(), terminal.cursorRow());
            ASSERT_EQ(rig.terminals[1].cursorColumn(), terminal.cursorColumn());
        }
    }
}

// ---- Only the changed cells compared ------------------------------------------------

// One display shown twice: by a renderer that compares only the cells its display
// marks as changed, and by one that compares them all (before each of its
// refreshes every cell of its display is reached for a store, which marks it).
// The same changes go to both displays; the two must send the same bytes, and
// the terminal must show the display. A change that a store failed to mark
// leaves the first terminal behind.
class MarkedAndFullRig {
public:
    MarkedAndFullRig(int rows, int columns, int terminalRows, int terminalColumns)
        : marked_(rows, columns, terminalRows, terminalColumns),
          full_(rows, columns, terminalRows, terminalColumns) {}

    // The change, made to both displays.
    template <typename Change>
    void change(Change&& change) {
        change(marked_.display);
        change(full_.display);
    }
    const Display& display() const { return marked_.display; }

    // One refresh of both; the bytes sent, when the two agree.
    ::testing::AssertionResult refresh(std::string& bytes) {
        for (int row = 1; row <= full_.display.rows(); ++row)
            for (int column = 1; column <= full_.display.columns(); ++column)
                static_cast<void>(full_.display.cell(row, column));
        bytes = marked_.refresh();
        const std::string fullBytes = full_.refresh();
        if (bytes != fullBytes)
            return ::testing::AssertionFailure() << "the changed cells sent " << visible(bytes)
                                                 << ", all of them " << visible(fullBytes);
        if (marked_.terminal.rows() >= display().rows() &&
            marked_.terminal.columns() >= display().columns())
            return showsWindow(marked_.terminal, display(), 1, 1);
        return ::testing::AssertionSuccess();
    }

private:
    struct Shown {
        Shown(int rows, int columns, int terminalRows, int terminalColumns)
            : display(rows, columns),
              renderer(sink, rows, columns, {terminalRows, terminalColumns, true, false}),
              terminal(terminalRows, terminalColumns) {}
        std::string refresh() {
            const std::size_t before = sink.writes.size();
            renderer.render(display);
            display.refresh();
            const std::string bytes =
                sink.writes.size() > before ? sink.writes.back() : std::string();
            terminal.feed(bytes);
            return bytes;
        }
        RecordingSink sink;
        Display display;
        TerminalRenderer renderer;
        TerminalModel terminal;
    };
    Shown marked_;
    Shown full_;
};

void fill(Display& display, int row, std::string_view text, std::uint8_t attribute = 7) {
    display.writeRepeated(row, 1, ' ', 7, display.columns());
    int column = 1;
    for (char c : text) display.cell(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

TEST(RendererChanges, EveryWayOfChangingTheDisplayIsSentAsAFullCompareSendsIt) {
    struct Case {
        const char* label;
        void (*change)(Display&);
    };
    // A 5 x 8 screen (text window rows 1 to 4), each row written before the change.
    const Case kCases[] = {
        // Topic: stores.
        {"a cell stored",
         [](Display& d) {
             d.cell(2, 3) = Cell{'x', 7};
         }},
        {"a character and an attribute stored apart",
         [](Display& d) {
             d.cell(1, 8).character = 'z';
             d.cell(3, 1).attribute = 0x1E;
         }},
        {"the bottom-right cell",
         [](Display& d) {
             d.cell(5, 8) = Cell{'k', 7};
         }},
        {"a line moved one cell right by stores",
         [](Display& d) {
             for (int column = 8; column > 2; --column) d.cell(2, column) = d.cell(2, column - 1);
             d.cell(2, 2) = Cell{'I', 7};
         }},
        {"a repeated write in the middle of a row",
         [](Display& d) { d.writeRepeated(3, 2, '-', 0x1E, 4); }},
        {"a repeated write past the row's end",
         [](Display& d) { d.writeRepeated(4, 6, '=', 7, 9); }},
        {"the key line blanked", [](Display& d) { d.writeRepeated(5, 1, ' ', 7, 8); }},
        // Topic: teletype output.
        {"teletype characters wrapping to the next row",
         [](Display& d) {
             d.setCursorRecord(2, 7);
             for (char byte : std::string_view("abc")) d.teletype(static_cast<std::uint8_t>(byte));
         }},
        {"teletype carriage return and backspace",
         [](Display& d) {
             d.setCursorRecord(3, 5);
             for (char byte : std::string_view("x\r\by\b\bz"))
                 d.teletype(static_cast<std::uint8_t>(byte));
         }},
        {"teletype line feeds at the bottom row scroll the whole screen",
         [](Display& d) {
             d.setCursorRecord(5, 3);
             for (char byte : std::string_view("A\r\nB\r\nC"))
                 d.teletype(static_cast<std::uint8_t>(byte));
         }},
        // Topic: scrolls and blanks.
        {"the text window scrolled by one, the new row written",
         [](Display& d) {
             d.scrollUp(1, 4, 1, 7);
             fill(d, 4, "new row");
         }},
        {"stores before and after a scroll",
         [](Display& d) {
             d.cell(3, 5).character = 'b';
             d.cell(1, 1).character = 'l';  // scrolled out of the window
             d.scrollUp(1, 4, 1, 7);
             d.cell(2, 2).character = 'a';
         }},
        {"the window scrolled by two", [](Display& d) { d.scrollUp(1, 4, 2, 7); }},
        {"scrolls of the window and of the whole screen",
         [](Display& d) {
             d.scrollUp(1, 4, 1, 7);
             d.cell(4, 1).character = 'w';
             d.scrollUp(1, 5, 1, 7);
             d.cell(5, 1).character = 's';
             d.scrollUp(1, 4, 1, 7);
         }},
        {"scrolls past the window's height",
         [](Display& d) {
             for (int i = 0; i < 6; ++i) {
                 d.scrollUp(1, 4, 1, 7);
                 d.cell(4, 1 + i).character = 'a';
             }
         }},
        {"a part of the window blanked", [](Display& d) { d.scrollUp(2, 3, 0, 7); }},
        {"the whole window blanked, a row written after",
         [](Display& d) {
             d.scrollUp(1, 4, 0, 7);
             fill(d, 2, "after");
         }},
        {"a scroll after a blank",
         [](Display& d) {
             d.scrollUp(1, 4, 0, 7);
             fill(d, 4, "bottom");
             d.scrollUp(1, 4, 1, 7);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        MarkedAndFullRig rig(5, 8, 5, 8);
        rig.change([](Display& d) {
            d.setCursorVisibility(CursorVisibility::hidden);
            for (int row = 1; row <= 5; ++row)
                fill(d, row, std::string(static_cast<std::size_t>(row + 3), '0' + row));
        });
        std::string bytes;
        ASSERT_TRUE(rig.refresh(bytes));
        rig.change(c.change);
        EXPECT_TRUE(rig.refresh(bytes));
        EXPECT_TRUE(rig.refresh(bytes));
        EXPECT_EQ(bytes, "") << "nothing changed since";
    }
}

// Random changes of an 8 x 12 screen through every operation of the display, on
// terminals that show the whole screen and on smaller ones: the renderer that
// compares the changed cells sends what the one that compares them all sends.
TEST(RendererChanges, RandomChangesAreSentAsAFullCompareSendsThem) {
    struct Size {
        int rows;
        int columns;
    };
    const Size kTerminals[] = {{8, 12}, {10, 15}, {8, 20}, {7, 12}, {5, 9}};
    constexpr int kRows = 8;
    constexpr int kColumns = 12;
    std::uint32_t seed = 4711;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
    };
    for (const Size& size : kTerminals) {
        SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.columns));
        MarkedAndFullRig rig(kRows, kColumns, size.rows, size.columns);
        for (int step = 0; step < 300; ++step) {
            // The same random choices for both displays.
            const std::uint32_t stepSeed = seed;
            const auto changeOnce = [&](Display& d) {
                seed = stepSeed;
                const std::uint8_t attribute = next(6) == 0 ? 0x1E : 7;
                for (int changes = 1 + next(3); changes > 0; --changes) {
                    switch (next(7)) {
                    case 0:
                    case 1: {  // text stored at a place
                        const int row = 1 + next(kRows);
                        int column = 1 + next(kColumns);
                        for (int i = next(12); i >= 0 && column <= kColumns; --i)
                            d.cell(row, column++) =
                                Cell{static_cast<std::uint8_t>('a' + next(26)), attribute};
                        break;
                    }
                    case 2:  // a row moved sideways by one
                    {
                        const int row = 1 + next(kRows - 1);
                        const Display& shown = d;
                        if (next(2) == 0) {
                            for (int column = kColumns; column > 1; --column)
                                d.cell(row, column) = shown.cell(row, column - 1);
                        } else {
                            for (int column = 1; column < kColumns; ++column)
                                d.cell(row, column) = shown.cell(row, column + 1);
                        }
                        break;
                    }
                    case 3:
                        d.writeRepeated(1 + next(kRows), 1 + next(kColumns), ' ', attribute,
                                        next(kColumns + 2));
                        break;
                    case 4: d.scrollUp(1, kRows - 1, next(5) == 0 ? 0 : 1 + next(3), 7); break;
                    case 5: d.scrollUp(1 + next(3), 4 + next(4), next(3), 7); break;
                    case 6:  // teletype output, which may scroll the whole screen
                        d.setCursorRecord(1 + next(kRows), 1 + next(kColumns + 1));
                        for (int i = next(4); i >= 0; --i)
                            d.teletype(next(4) == 0 ? '\n' : next(5) == 0 ? '\r' : 'T');
                        break;
                    }
                }
                d.setCursorRecord(1 + next(kRows), 1 + next(kColumns + 1));
                d.setCursorVisibility(next(3) == 0 ? CursorVisibility::hidden
                                                   : CursorVisibility::shown);
            };
            rig.change(changeOnce);
            std::string bytes;
            ASSERT_TRUE(rig.refresh(bytes)) << "step " << step;
        }
    }
}

TEST(ScreenSizeChoice, FollowsTheTerminalsSize) {
    struct Case {
        const char* label;
        int terminalRows;
        int terminalColumns;
        int rows;
        int columns;
    };
    const Case kCases[] = {
        // Topic: columns.
        {"a wide terminal", 24, 200, 25, 80},
        {"exactly 80", 24, 80, 25, 80},
        {"79 columns", 24, 79, 25, 40},
        {"exactly 40", 24, 40, 25, 40},
        {"39 columns", 24, 39, 25, 80},
        // Topic: rows.
        {"exactly 43", 43, 80, 43, 80},
        {"exactly 50", 50, 80, 50, 80},
        {"44 rows", 44, 80, 25, 80},
        {"60 rows", 60, 80, 25, 80},
        {"fewer rows than 25", 10, 80, 25, 80},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const ScreenSize size = chooseScreenSize(c.terminalRows, c.terminalColumns);
        EXPECT_EQ(size.rows, c.rows);
        EXPECT_EQ(size.columns, c.columns);
    }
}

TEST(CrashRestore, GivesTheModesBackWithoutMovingTheCursor) {
    // The cursor's shape is not among these bytes: it is given back as the end would
    // (shapeGivenBack, which the crash path is given as it changes).
    const std::string bytes = TerminalRenderer::crashRestoreBytes();
    EXPECT_EQ(visible(bytes), visible("\x1b"
                                      "7\x1b[r\x1b"
                                      "8\x1b[0m\x1b[?7h\x1b>\x1b[?25h\r\n"));
}

}  // namespace
}  // namespace velmor
