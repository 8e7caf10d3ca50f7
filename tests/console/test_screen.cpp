// The screen model: deferred wrap, the fit rule, scrolling of the text window
// alone, clearing, the function-key line and where direct output lands.
#include <gtest/gtest.h>

#include <functional>

#include "support/ConsoleRig.h"

namespace velmor::testing {
namespace {

// Rows and columns count from 1 and the rig is given height, then width. Six characters fill row
// 1, and the line end that follows them uses up the pending wrap, so the cursor stands on row 2
// and not on row 3.
TEST(ScreenModel, TextOfExactlyTheWidthLeavesNoEmptyRow) {
    ConsoleRig rig(4, 6);
    rig.console.clearScreen();
    printTo(rig.console, "abcdef");
    EXPECT_EQ(rig.console.state().cursorRow, 2);
    EXPECT_EQ(rig.console.state().cursorColumn, 1);
    printTo(rig.console, "gh");
    EXPECT_EQ(rig.row(1), "abcdef");
    EXPECT_EQ(rig.row(2), "gh");
    EXPECT_EQ(rig.console.state().cursorRow, 3);
}

TEST(ScreenModel, CharacterInLastColumnWrapsOnlyWithTheNextOne) {
    ConsoleRig rig(4, 6);
    rig.console.clearScreen();
    rig.console.writeText("abcdef");
    // While a wrap is pending the state holds W + 1, here 7, which is no column of the screen.
    // Code that takes cursorColumn as a cell position has to allow for this value.
    EXPECT_EQ(rig.console.state().cursorColumn, 7) << "pending wrap";
    EXPECT_EQ(rig.console.state().cursorRow, 1);
    rig.console.showCursor(TypingMode::overwrite);
    EXPECT_EQ(rig.display.recordColumn(), 6) << "the cursor is shown in the last column";
    // The wrap happens now: the cursor goes to row 2, 'g' is stored in column 1, and the column
    // becomes 2.
    rig.console.writeChar('g');
    EXPECT_EQ(rig.row(2), "g");
    EXPECT_EQ(rig.console.state().cursorColumn, 2);
}

TEST(ScreenModel, LongLineWrapsAndScrollsTheWindowButNotTheBottomRow) {
    ConsoleRig rig(3, 6);  // text window rows 1 and 2, row 3 reserved
    rig.console.clearScreen();
    rig.console.toggleKeyLine();
    // Taken from the screen instead of spelled out, since the test asks just that the scrolls
    // below leave this row as it was.
    const std::string keyRow = rig.row(3);
    printTo(rig.console, "one");
    // "one" left the cursor on row 2, so "two" is stored there and its line end scrolls the
    // window: "one" is lost and "two" moves up to row 1.
    printTo(rig.console, "two");
    EXPECT_EQ(rig.row(1), "two") << "printing on the window's bottom row scrolled it";
    EXPECT_EQ(rig.row(2), "");
    rig.console.writeText("1234567");  // W + 1 characters: two rows
    EXPECT_EQ(rig.row(1), "123456");
    EXPECT_EQ(rig.row(2), "7");
    // The cursor is already on the window's last row, so the line end scrolls once more and the
    // cursor row stays 2.
    rig.console.lineEnd();
    EXPECT_EQ(rig.row(1), "7");
    EXPECT_EQ(rig.row(3), keyRow) << "the scroll left row H alone";
    EXPECT_EQ(rig.console.state().cursorRow, 2);
}

TEST(ScreenModel, FitRuleEndsAPartlyUsedRowFirst) {
    struct Case {
        const char* label;
        const char* before;
        const char* text;
        const char* row1;
        const char* row2;
    };
    // With W = 6, "ab" leaves four columns: "cdef" fits exactly (2 + 4 = 6), while "cdefg" needs
    // five and moves to row 2 whole. At a row's start a new row would give no more room, so the
    // eight characters begin there and wrap after the sixth.
    const Case kCases[] = {
        {"fits in the rest of the row", "ab", "cdef", "abcdef", ""},
        {"one too long goes to a new row", "ab", "cdefg", "ab", "cdefg"},
        {"pending wrap counts as no room", "abcdef", "x", "abcdef", "x"},
        {"a row's start never adds a line end", "", "abcdefgh", "abcdef", "gh"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ConsoleRig rig(5, 6);
        rig.console.clearScreen();
        // writeText leaves the row open, so printTo meets a row that is already partly used.
        rig.console.writeText(c.before);
        printTo(rig.console, c.text);
        EXPECT_EQ(rig.row(1), c.row1);
        EXPECT_EQ(rig.row(2), c.row2);
    }
}

TEST(ScreenModel, ClearBlanksEveryCellAndHomesTheCursor) {
    ConsoleRig rig(3, 8);
    rig.console.clearScreen();
    // Two toggles leave the key line off, so row 3 must come out blank as well. Left on, it would
    // be redrawn by the clear and the cell check would meet its digits.
    rig.console.toggleKeyLine();
    rig.console.toggleKeyLine();
    rig.console.writeText("abc");
    rig.console.clearScreen();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(rig.display.cell(r, c), (Cell{' ', 7}));
    EXPECT_EQ(rig.console.state().cursorRow, 1);
    EXPECT_EQ(rig.console.state().cursorColumn, 1);
    // The display's cursor record is kept apart from the console's state, so homing one doesn't
    // prove that the other was homed.
    EXPECT_EQ(rig.display.recordRow(), 1);
    EXPECT_EQ(rig.display.recordColumn(), 1);
}

TEST(ScreenModel, KeyLineShowsTheNumbersAtEveryEighthColumn) {
    ConsoleRig rig(25, 80);
    rig.console.clearScreen();
    rig.console.writeText("x");
    rig.console.toggleKeyLine();
    std::string expected(80, ' ');
    for (int key = 1; key <= 10; ++key) {
        const std::string number = std::to_string(key);
        // Key 1 goes to index 0, key 2 to index 8 and key 10 to index 72, where it takes two
        // places. Replacing as many characters as the number has keeps the string 80 long.
        expected.replace(static_cast<std::size_t>((key - 1) * 8), number.size(), number);
    }
    EXPECT_EQ(rowString(rig.display, 25), expected);
    EXPECT_EQ(rig.console.state().cursorColumn, 2) << "drawing the line leaves the cursor";
    rig.console.clearScreen();
    EXPECT_EQ(rowString(rig.display, 25), expected) << "clearing redraws it in its state";
    rig.console.toggleKeyLine();
    EXPECT_EQ(rig.row(25), "");
}

TEST(ScreenModel, DirectOutputLandsAtTheRecordAndMovesTheConsoleByLineEnds) {
    ConsoleRig rig(6, 20);
    rig.console.clearScreen();
    rig.console.writeText("Title? ");
    rig.console.writeChar('a');
    rig.console.lineEnd();  // the record stays after the 'a'
    // The record is still on row 1 behind the 'a', so the first line end brings the text to row 2.
    // The console's own row was already 2 after lineEnd, and the two line ends in the text move it
    // to 4.
    rig.console.directOutput("\r\nPath not found\r\n");
    EXPECT_EQ(rig.row(1), "Title? a");
    EXPECT_EQ(rig.row(2), "Path not found");
    EXPECT_EQ(rig.console.state().cursorRow, 4);
    EXPECT_EQ(rig.console.state().cursorColumn, 1);
}

TEST(ScreenModel, CursorRecordFollowsStoredCharactersOnly) {
    // The fatal report and "*Break*" are written from the record, so what moves
    // it decides where they stand.
    struct Case {
        const char* label;
        std::function<void(Console&)> after;  // what follows "abc" on row 1
        int row;
        int column;
    };
    // After "abc" the record is at row 1, column 4. Storing "de" takes it to column 6, and the
    // line end of that print adds nothing; 'd' on the next row leaves it at row 2, column 2.
    const Case kCases[] = {
        // Topic: moves that store nothing.
        {"a line end", [](Console& c) { c.lineEnd(); }, 1, 4},
        {"an empty printed line",
         [](Console& c) {
             c.lineEnd();
             printTo(c, "");
         },
         1, 4},
        {"an empty text",
         [](Console& c) {
             c.lineEnd();
             c.writeText("");
         },
         1, 4},
        {"a step back of the hidden cursor", [](Console& c) { c.stepCursorBack(); }, 1, 4},
        // Topic: stores.
        {"a character on the next row",
         [](Console& c) {
             c.lineEnd();
             c.writeChar('d');
         },
         2, 2},
        {"a printed line", [](Console& c) { printTo(c, "de"); }, 1, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ConsoleRig rig(5, 10);
        rig.console.clearScreen();
        rig.console.writeText("abc");
        c.after(rig.console);
        EXPECT_EQ(rig.display.recordRow(), c.row);
        EXPECT_EQ(rig.display.recordColumn(), c.column);
    }
}

TEST(ScreenModel, RedirectedOutputGetsTextWithoutWrapAndScreenGetsNothing) {
    ConsoleRig rig(4, 6);
    rig.redirect({.input = false, .output = true});
    rig.console.clearScreen();
    printTo(rig.console, "abcdefghij");
    rig.console.writeText("abc");
    printTo(rig.console, "defg");  // passes W with redirectColumn 4
    // The ten characters pass W without a break, but the fit rule still holds: "defg" after "abc"
    // would need seven columns, so a line end comes first.
    EXPECT_EQ(rig.streams.allOutput(), "abcdefghij\r\nabc\r\ndefg\r\n");
    EXPECT_EQ(rig.row(1), "");
}

}  // namespace
}  // namespace velmor::testing
