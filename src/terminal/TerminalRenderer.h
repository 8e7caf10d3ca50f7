#pragma once
// The terminal renderer: the byte-producing half of a display on a terminal. It
// keeps a copy of what the terminal shows and, given the display's cells and
// events, sends only what differs, in one write per refresh to a ByteSink; it
// compares only the cells the display marked as changed since its last frame
// wherever the terminal shows the whole screen. It does no I/O of its own, so
// it is tested byte for byte without a terminal.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"
#include "terminal/KeyDecoder.h"

namespace velmor {

// Where the renderer's bytes go: one call per refresh.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // The terminal stopped taking bytes and its wait was ended: what is written
    // now may never be seen.
    virtual bool stalled() const { return false; }
};

// What the renderer needs to know about the terminal.
struct TerminalTraits {
    int rows = 25;  // the terminal's real size; a smaller one shows a window onto the screen
    int columns = 80;
    bool utf8 = true;           // glyphs as UTF-8; else bytes 32-126 as themselves, others '?'
    bool linuxConsole = false;  // the Linux console sets the cursor shape with CSI ? N c
};

// The keypad's mode while the run reads keys from the terminal.
enum class KeypadMode : std::uint8_t { numeric, application };

// What the run does with the terminal's cursor shape. The shape shows insert
// mode; it is set only while the run reads its keys from the terminal (answers
// from a file leave the terminal's shape alone), and the end gives back what
// the terminal had.
enum class CursorShapes : std::uint8_t {
    // Set; the first take-over asks the terminal for its style (DECRQSS, fenced
    // by the device attributes), and the end gives that style back, or the
    // reset where the terminal did not tell.
    askedFor,
    // Set; the terminal answers no such question, and the end gives back its
    // own default, the steady block (rxvt).
    steadyBlockBack,
    // Set, and reset at the end (the Linux console, which has a reset of its
    // own; a terminal of no known kind).
    reset,
    // Never set: a terminal that passes the shape on to the one around it and
    // cannot be asked what that one shows (GNU screen).
    untouched,
};

// What the terminal's keyboard asks of the terminal while the run reads keys
// from it: the keypad's mode, sent with every take-over, and what to do with
// the cursor's shape.
struct KeyboardTakeOver {
    KeypadMode keypad = KeypadMode::numeric;
    CursorShapes cursorShapes = CursorShapes::reset;
};

// The screen size chosen at start-up from the terminal's size: 80 columns when
// it has at least 80, else 40 when it has at least 40, else 80; 43 or 50 rows
// when it has exactly that many, else 25.
struct ScreenSize {
    int rows;
    int columns;
};
ScreenSize chooseScreenSize(int terminalRows, int terminalColumns);

class TerminalRenderer {
public:
    TerminalRenderer(ByteSink& sink, int screenRows, int screenColumns, TerminalTraits terminal);

    // The terminal changed size: the next render repaints everything.
    void resize(int terminalRows, int terminalColumns);
    // The next render repaints everything (the size is unchanged or unknown).
    void requestRepaint() { repaintPending_ = true; }

    // Brings the terminal up to the display: replays its events, sends the cells
    // that differ, then the hardware cursor. At most one write; none when the
    // terminal already shows the display. The first render clears the terminal.
    void render(const Display& display);

    // The run reads its keys from this terminal: every take-over from now on
    // sets the keypad's mode, the cursor shows its shape, and the next take-over
    // asks for the cursor style where the terminal is asked.
    void takeKeyboard(KeyboardTakeOver takeOver);
    // An answer of the terminal, read by the keyboard.
    void terminalReported(const TerminalReport& report);
    // Whether the cursor style was asked for and the terminal has not yet
    // answered (its device attributes, sent after the style, have not come).
    bool awaitingAnswers() const { return awaitingAnswers_; }

    // The run is over: shows what is still pending, then gives the terminal its
    // modes back and leaves the cursor shown at the display's cursor record. One
    // write. Nothing when the terminal was never drawn on. A later render takes
    // the terminal over again (without clearing it).
    void giveBack(const Display& display);

    // The bytes that give the terminal its cursor shape back, as giveBack()
    // would send them now: nothing while no shape is set (none was, or it has
    // been given back), else the style the terminal reported, the steady block
    // of rxvt, or the reset. The crash and stop paths send them too.
    std::string_view shapeGivenBack() const;

    // The bytes that give the terminal its modes back after a crash, when the
    // display's cursor record can no longer be trusted: the cursor stays where
    // it is. The cursor's shape is not among them (see shapeGivenBack).
    static std::string crashRestoreBytes();

private:
    enum class Shape : std::uint8_t { unknown, underline, block };

    // The part of the screen the terminal shows. A terminal smaller than the
    // screen shows a window of its own size that always holds the cursor and
    // moves only when the cursor would leave it; one row short, the key line
    // (the screen's bottom row, when it shows anything) keeps the terminal's
    // last row.
    struct View {
        int rows = 0;              // the terminal rows in use
        int columns = 0;           // the terminal columns in use
        int top = 1;               // the screen row on the terminal's first row
        int left = 1;              // the screen column in the terminal's first column
        bool keyLineKept = false;  // the last row in use shows the screen's bottom row
        // The rows that show the window onto the screen's rows from `top` on.
        int windowRows() const { return keyLineKept ? rows - 1 : rows; }
    };

    // The shadow holds what the terminal shows, in the terminal's rows and columns.
    Cell& shadow(int row, int column) {
        return shadow_[static_cast<std::size_t>((row - 1) * view_.columns + (column - 1))];
    }
    const Cell& shadow(int row, int column) const {
        return shadow_[static_cast<std::size_t>((row - 1) * view_.columns + (column - 1))];
    }
    // The screen row that a terminal row shows, and the terminal row that shows
    // a screen row (0 when none does).
    int screenRow(int row) const;
    int terminalRow(int screenRow) const;
    // Where the terminal shows the display's cursor record (the pending wrap in
    // the last column).
    int cursorRowShown(const Display& display) const;
    int cursorColumnShown(const Display& display) const;
    // The view that holds the display's cursor, starting from `from`.
    View placeView(const Display& display, View from) const;
    // Takes the terminal to the view `next`: the rows that stay in it are
    // scrolled into their new place; the cell diff draws the rest.
    void appendViewMove(std::string& out, const View& next);
    void appendRegion(std::string& out, int top, int bottom);

    // Whether the terminal lags behind the display: events, or a visible cell
    // that the terminal shows otherwise.
    bool differs(const Display& display) const;
    // Whether the view is the whole screen (the terminal is at least as large).
    bool showsWholeScreen() const;
    void appendFrame(std::string& out, const Display& display);
    // Whether a take-over erases the terminal (the first frame, a repaint) or
    // keeps what it shows (after the terminal was given back).
    enum class TakeOver : std::uint8_t { erasing, keeping };
    void appendTakeOver(std::string& out, TakeOver takeOver);
    void appendEvents(std::string& out, const Display& display);
    void appendScroll(std::string& out, int top, int bottom, int lines);
    void appendErase(std::string& out);
    void appendCells(std::string& out, const Display& display);
    void appendCursor(std::string& out, const Display& display);
    // The cheapest move of the terminal's cursor to (row, column).
    void appendMove(std::string& out, int row, int column);
    static std::string cursorPosition(int row, int column);
    // A move along `row` from column `from` (where the cursor is unknown unless
    // columnKnown) to column `to`, and one forward from a known column.
    // Whether the cursor's column is known, or only its row.
    enum class Column : std::uint8_t { unknown, known };
    std::string rowMove(int row, Column column, int from, int to) const;
    std::string forwardMove(int row, int from, int to) const;
    // Whether a line feed in this row moves the cursor down without scrolling;
    // whether a move up or down between the rows meets no margin.
    bool lineFeedMovesDown(int row) const;
    bool rowMoveStaysInRegion(int from, int to) const;
    void appendAttribute(std::string& out, std::uint8_t attribute);
    void appendGlyph(std::string& out, std::uint8_t character) const;
    // Draws the terminal rows firstRow..lastRow from the display's rows
    // `sourceOffset` higher up than the ones they show (0: the ones they show).
    void appendCellRows(std::string& out, int firstRow, int lastRow, const Display& display,
                        int sourceOffset);
    // Draws one terminal row from `wanted` (the view's columns): the cells that
    // differ, after an insert or delete of characters when the row moved sideways.
    // Only the columns firstChanged..lastChanged can differ.
    void appendRow(std::string& out, int row, const Cell* wanted, int firstChanged,
                   int lastChanged);
    // The cells of the row that differ from column `from` on; none lies past `to`.
    void appendRowCells(std::string& out, int row, const Cell* wanted, int from, int to);
    enum class Shift : std::uint8_t { insert, remove };
    // The terminal's insert (ICH) or delete (DCH) of `count` characters at the column.
    void appendShift(std::string& out, int row, int column, Shift shift, int count);
    bool edgeIsBlank() const;
    // What a row's drawing changes, kept to try another way of drawing it.
    struct RowState {
        std::vector<Cell> cells;
        bool cursorKnown, cursorRowKnown;
        int cursorRow, cursorColumn;
        bool attributeKnown;
        std::uint8_t attribute;
    };
    RowState saveRow(int row) const;
    void restoreRow(int row, const RowState& state);
    void appendGiveBack(std::string& out, const Display& display);
    // Whether the cursor shows its shape on this terminal now.
    bool setsShapes() const {
        return keyboardTaken_ && keyboard_.cursorShapes != CursorShapes::untouched;
    }
    void forgetCursor() { cursorKnown_ = cursorRowKnown_ = false; }

    // A changed run of cells shorter than this is drawn as it is: an insert or
    // delete of characters could not make it cheaper.
    static constexpr int kShortestShiftedRun = 4;
    // The insert and delete counts tried for a row, in each direction.
    static constexpr int kShiftsTried = 4;
    // Rows down that a move may take by line feeds.
    static constexpr int kMostLineFeeds = 4;
    // A short gap of cells the terminal already shows is sent again, not jumped.
    static constexpr int kLongestGapSentAgain = 4;

    ByteSink& sink_;
    int screenRows_;
    int screenColumns_;
    TerminalTraits terminal_;
    View view_;
    std::vector<Cell> shadow_;

    bool started_ = false;    // the terminal has been taken over (cleared, modes set)
    bool givenBack_ = false;  // giveBack() gave the modes back since
    bool repaintPending_ = false;
    // This frame compares every cell of the view, not only the display's
    // changed ones.
    bool compareAll_ = true;
    // What the terminal is known to be in. The cursor position is where the next
    // character would land.
    bool cursorKnown_ = false;
    bool cursorRowKnown_ = false;  // the row alone, after a glyph in the last column
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool attributeKnown_ = false;
    std::uint8_t attribute_ = 7;
    bool cursorShownKnown_ = false;
    bool cursorShown_ = false;
    Shape shape_ = Shape::unknown;
    bool shapeChanged_ = false;  // a shape was sent; giveBack() gives the terminal's back
    bool keyboardTaken_ = false;
    KeyboardTakeOver keyboard_;
    bool cursorStyleAsked_ = false;
    bool awaitingAnswers_ = false;
    // The DECSCUSR sequence of the style the terminal reported; empty while unknown.
    std::string reportedStyle_;
    // The terminal's cells outside the view (beyond the screen's columns) are
    // blank: nothing was drawn there since the terminal was last erased.
    bool beyondBlank_ = false;
    int regionTop_ = 0;  // the scroll region set (terminal rows), 0 when the whole screen
    int regionBottom_ = 0;
};

}  // namespace velmor
