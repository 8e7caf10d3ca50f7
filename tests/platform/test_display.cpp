// The Display base: the cell memory and the firmware services on a 3x4 screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Display.h"

namespace velmor {
namespace {

// Turns the row's bytes into a string, so that a failed comparison prints readable text. Rows
// count from 1.
std::string row(const Display& display, int number) {
    const std::vector<std::uint8_t> text = display.rowText(number);
    return std::string(text.begin(), text.end());
}

std::vector<std::string> rows(const Display& display) {
    std::vector<std::string> all;
    for (int number = 1; number <= display.rows(); ++number) all.push_back(row(display, number));
    return all;
}

// Writes from column 1 with attribute 7 and leaves the rest of the row alone. The text must not be
// longer than the row, since nothing here checks the width.
void put(Display& display, int rowNumber, std::string_view text) {
    int column = 1;
    for (char c : text) display.cell(rowNumber, column++) = Cell{static_cast<std::uint8_t>(c), 7};
}

class DisplayTest : public ::testing::Test {
protected:
    // The framework runs this before each test, and the table tests call it again for every case
    // to restore the text. It stores through cell, so it leaves marks, and it does not touch the
    // cursor record or the events; those tests call refresh after it.
    void SetUp() override {
        put(display, 1, "aaaa");
        put(display, 2, "bbbb");
        put(display, 3, "cccc");
    }
    // Three rows of four columns: small enough to write out the whole screen in each expected
    // result.
    Display display{3, 4};
};

// Only rows top to bottom take part. With rows 1 to 2 scrolled by one, "bbbb" moves to row 1, row
// 2 turns blank and "cccc" in row 3 stays.
TEST_F(DisplayTest, ScrollUpMovesTheRegionAndBlanksTheFreedRows) {
    struct Case {
        const char* label;
        int top;
        int bottom;
        int lines;
        std::vector<std::string> expected;
        // A scroll by 0 lines, or by more lines than the region has, moves nothing that could be
        // kept, so it is recorded as a blank of the region.
        DisplayEvent::Kind event;
    };
    const Case kCases[] = {
        {"the window above the bottom row, by one",
         1,
         2,
         1,
         {"bbbb", "    ", "cccc"},
         DisplayEvent::Kind::scrollUp},
        {"the whole screen by two",
         1,
         3,
         2,
         {"cccc", "    ", "    "},
         DisplayEvent::Kind::scrollUp},
        {"a line count of 0 blanks the region",
         2,
         3,
         0,
         {"aaaa", "    ", "    "},
         DisplayEvent::Kind::blank},
        {"more lines than rows blank the region",
         1,
         2,
         5,
         {"    ", "    ", "cccc"},
         DisplayEvent::Kind::blank},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        SetUp();
        display.refresh();
        // The fill attribute 0x1F differs from the 7 that put stores, so a freed row can be told
        // from a moved one.
        display.scrollUp(c.top, c.bottom, c.lines, 0x1F);
        EXPECT_EQ(rows(display), c.expected);
        // Each call leaves exactly one event, even when two rows are freed.
        ASSERT_EQ(display.events().size(), 1u);
        EXPECT_EQ(display.events()[0].kind, c.event);
        EXPECT_EQ(display.events()[0].top, c.top);
        EXPECT_EQ(display.events()[0].bottom, c.bottom);
        // Freed rows take the fill attribute; the others keep theirs.
        for (int r = 1; r <= 3; ++r) {
            // The expected text decides which attribute to look for: four spaces mean a freed row.
            // The rows count from 1 and the vector from 0, hence r - 1.
            const bool freed = c.expected[static_cast<std::size_t>(r - 1)] == "    ";
            EXPECT_EQ(display.cell(r, 1).attribute, freed ? 0x1F : 7) << "row " << r;
        }
    }
}

TEST_F(DisplayTest, WriteRepeatedStaysWithinTheRowAndLeavesTheCursorRecord) {
    display.setCursorRecord(1, 1);
    // Ten characters are asked for from column 3 of 4, so two are stored, in columns 3 and 4. The
    // rest is dropped and does not run on into row 3.
    display.writeRepeated(2, 3, 'x', 0x70, 10);
    EXPECT_EQ(rows(display), (std::vector<std::string>{"aaaa", "bbxx", "cccc"}));
    EXPECT_EQ(display.cell(2, 4).attribute, 0x70);
    EXPECT_EQ(display.cell(2, 2).attribute, 7);
    EXPECT_EQ(display.recordRow(), 1);
    EXPECT_EQ(display.recordColumn(), 1);
    EXPECT_TRUE(display.events().empty()) << "a plain store is no event";
}

TEST_F(DisplayTest, TeletypeWrapsAndScrollsAtTheBottomRow) {
    struct Case {
        const char* label;
        int row;
        int column;
        std::string bytes;
        std::vector<std::string> expected;
        int recordRow;
        int recordColumn;
        bool scrolled;
    };
    // In the second case X fills column 4 and the record moves to 5, past the edge. Only when Y
    // arrives does the output go to row 2, column 1, leaving the record at 2, 2. Wrapping at once
    // would scroll the screen as soon as the bottom right cell was written.
    const Case kCases[] = {
        // Topic: the last column.
        {"a character in the last column leaves the wrap pending",
         1,
         4,
         "X",
         {"aaaX", "bbbb", "cccc"},
         1,
         5,
         false},
        {"the next one goes to the next row", 1, 4, "XY", {"aaaX", "Ybbb", "cccc"}, 2, 2, false},
        {"a wrap on the bottom row scrolls the whole screen",
         3,
         4,
         "XY",
         {"bbbb", "cccX", "Y   "},
         3,
         2,
         true},
        // Topic: control bytes.
        {"CR LF at the bottom row scrolls", 3, 3, "\r\nZ", {"bbbb", "cccc", "Z   "}, 3, 2, true},
        {"backspace steps back and stops at column 1",
         2,
         2,
         "\b\bQ",
         {"aaaa", "Qbbb", "cccc"},
         2,
         2,
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        SetUp();
        display.refresh();
        // Set anew for each case, because SetUp does not put the record back.
        display.setCursorRecord(c.row, c.column);
        for (char byte : c.bytes) display.teletype(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(rows(display), c.expected);
        EXPECT_EQ(display.recordRow(), c.recordRow);
        EXPECT_EQ(display.recordColumn(), c.recordColumn);
        // A scroll is the only thing in these cases that leaves an event, so an empty list means
        // that the screen did not scroll.
        EXPECT_EQ(!display.events().empty(), c.scrolled);
    }
}

TEST_F(DisplayTest, TeletypeBellIsAnEventNotACell) {
    display.setCursorRecord(1, 1);
    // Byte 7 is the bell: it stores no character and does not advance the record.
    display.teletype(7);
    EXPECT_EQ(row(display, 1), "aaaa");
    EXPECT_EQ(display.recordColumn(), 1);
    ASSERT_EQ(display.events().size(), 1u);
    EXPECT_EQ(display.events()[0].kind, DisplayEvent::Kind::bell);
}

TEST_F(DisplayTest, TheCursorRecordStaysOnTheScreen) {
    // Values outside the screen are drawn to the nearest allowed one: 0 becomes 1, and row 9
    // becomes the last row.
    display.setCursorRecord(0, 0);
    EXPECT_EQ(display.recordRow(), 1);
    EXPECT_EQ(display.recordColumn(), 1);
    display.setCursorRecord(9, 9);
    EXPECT_EQ(display.recordRow(), 3);
    EXPECT_EQ(display.recordColumn(), 5) << "one past the last column: the pending wrap";
}

TEST_F(DisplayTest, RefreshForgetsTheEvents) {
    display.ringBell();
    display.scrollUp(1, 2, 1, 7);
    display.refresh();
    EXPECT_TRUE(display.events().empty());
}

// The marks of each row as "first-last", "-" for none.
std::vector<std::string> marks(const Display& display) {
    // A row has a single range, not a list of cells. With columns 2 and 4 changed it reads "2-4",
    // taking in column 3 as well.
    std::vector<std::string> all;
    for (int number = 1; number <= display.rows(); ++number) {
        const ChangedColumns changed = display.changedColumns(number);
        all.push_back(changed.none()
                          ? "-"
                          : std::to_string(changed.first) + "-" + std::to_string(changed.last));
    }
    return all;
}

// Every store marks the cells it changes, and a scroll moves the marks with
// its rows, so that a renderer comparing only the marked cells misses nothing.
TEST_F(DisplayTest, MarksEveryCellChangedSinceTheLastRefresh) {
    struct Case {
        const char* label;
        void (*change)(Display&);
        std::vector<std::string> marks;
        // These rows may reach wider than the marks, because a scroll counts its whole region. A
        // row that must hold no mark has 4 and 0 here, a first row beyond the last.
        int firstRow;  // rows firstRow..lastRow hold every mark
        int lastRow;
    };
    const Case kCases[] = {
        // Topic: stores.
        {"a cell stored",
         [](Display& d) {
             d.cell(2, 3) = Cell{'x', 7};
         },
         {"-", "3-3", "-"},
         2,
         2},
        {"cells of two rows stored",
         [](Display& d) {
             // Storing only the character or only the attribute marks the cell too. Column 4 is
             // marked first and column 2 then widens the range to 2-4.
             d.cell(1, 4).character = 'x';
             d.cell(1, 2).attribute = 0x1E;
             d.cell(3, 1) = Cell{};
         },
         {"2-4", "-", "1-1"},
         1,
         3},
        {"a repeated write, cut at the row's end",
         [](Display& d) { d.writeRepeated(2, 2, '-', 7, 10); },
         {"-", "2-4", "-"},
         2,
         2},
        {"a repeated write of nothing",
         [](Display& d) { d.writeRepeated(2, 2, '-', 7, 0); },
         {"-", "-", "-"},
         4,
         0},
        {"teletype output, wrapping to the next row",
         [](Display& d) {
             // x goes to column 4 of row 1; y and z wrap to columns 1 and 2 of row 2. The
             // backspace and the CR only move the record, and w overwrites column 1, so row 2 is
             // marked 1-2.
             d.setCursorRecord(1, 4);
             for (char byte : std::string_view("xyz\b\rw"))
                 d.teletype(static_cast<std::uint8_t>(byte));
         },
         {"4-4", "1-2", "-"},
         1,
         2},
        // Topic: scrolls and blanks.
        {"a scroll takes the marks along and marks the freed row",
         [](Display& d) {
             // The mark in row 2 moves up to row 1 with its text, and the freed row 2 is marked
             // whole. Row 3 lies outside the region, so its mark stays where it is.
             d.cell(2, 2).character = 'x';
             d.cell(3, 4).character = 'y';
             d.scrollUp(1, 2, 1, 7);
         },
         {"2-2", "1-4", "4-4"},
         1,
         3},
        {"a mark scrolled out of the region is gone; a store after the scroll marks",
         [](Display& d) {
             // This mark leaves the screen with its row. The later store in row 1 must be marked
             // at its own place, 3-3, untouched by the scroll before it.
             d.cell(1, 1).character = 'x';
             d.scrollUp(1, 3, 1, 7);
             d.cell(1, 3).character = 'y';
         },
         {"3-3", "-", "1-4"},
         1,
         3},
        {"teletype's line feed at the bottom row scrolls the whole screen",
         [](Display& d) {
             // Rows 1 and 2 show other text after the scroll but carry no marks, since the scroll
             // event accounts for the move. Only the freed row 3 is marked.
             d.setCursorRecord(3, 1);
             d.teletype('\n');
         },
         {"-", "-", "1-4"},
         1,
         3},
        {"a blank marks its rows whole",
         [](Display& d) { d.scrollUp(2, 3, 0, 7); },
         {"-", "1-4", "1-4"},
         2,
         3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        SetUp();
        display.refresh();
        // SetUp has just stored into all twelve cells, so this also proves that refresh removes
        // existing marks.
        EXPECT_EQ(marks(display), (std::vector<std::string>{"-", "-", "-"}))
            << "a refresh forgets the marks";
        c.change(display);
        EXPECT_EQ(marks(display), c.marks);
        // A renderer may visit only the rows from firstChangedRow to lastChangedRow, so no marked
        // row may lie outside them.
        for (int r = 1; r <= 3; ++r) {
            if (display.changedColumns(r).none()) continue;
            EXPECT_GE(r, display.firstChangedRow());
            EXPECT_LE(r, display.lastChangedRow());
        }
        // With nothing changed, only the order of the two values matters: first beyond last, so
        // that a loop over the rows does not run.
        if (c.lastRow == 0) {
            EXPECT_GT(display.firstChangedRow(), display.lastChangedRow());
        } else {
            EXPECT_EQ(display.firstChangedRow(), c.firstRow);
            EXPECT_EQ(display.lastChangedRow(), c.lastRow);
        }
    }
}

// With no terminal at all nobody reads the cells back: every service still
// works, but nothing is kept for a renderer to replay.
TEST(DisplayWithoutCellMemory, ServesEveryCallAndKeepsNothingToShow) {
    Display display(25, 80, CellMemory::none);
    // The returned reference must be usable for a store even when no cells are kept, here at the
    // last cell and then at the first.
    display.cell(25, 80) = Cell{'x', 7};
    display.cell(1, 1) = Cell{'y', 7};
    // A line count of 0 asks for a blank and the next call for a real scroll, so both kinds of
    // event are tried.
    display.scrollUp(1, 24, 0, 7);
    display.scrollUp(1, 24, 1, 7);
    display.writeRepeated(25, 1, ' ', 7, 80);
    display.ringBell();
    display.setCursorRecord(25, 80);
    // From row 25, column 80, a leaves the wrap pending and b scrolls to column 1 and steps to 2.
    // CR returns to column 1, LF scrolls again and the bell moves nothing, so the record ends at
    // 25, 1.
    for (char byte : std::string_view("ab\r\n\a"))
        display.teletype(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(display.events().empty()) << "no scroll, blank or bell to replay";
    EXPECT_EQ(display.recordRow(), 25) << "the cursor record still follows teletype output";
    EXPECT_EQ(display.recordColumn(), 1);
    // The row text keeps its full width of 80; what it contains is not checked.
    EXPECT_EQ(display.rowText(3).size(), 80u);
}

}  // namespace
}  // namespace velmor
