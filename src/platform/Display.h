#pragma once
// The text display: the cell memory of rows x columns (the display memory of the
// active page), the firmware's record of the cursor position, and the firmware
// services the console uses (window scroll, write character and attribute with a
// repeat count, cursor position, shape and visibility, teletype output).
//
// Stores into the cell memory cost nothing at the terminal. A renderer shows the
// cells when refresh() is called, which the system does whenever it is about to
// wait (for a key, the pause) or end. Each store marks the cells it changes, so
// that a refresh costs the renderer what changed since the last one, not the
// whole screen. The base class is itself the in-memory display that shows
// nothing: the one used in tests, which read its cells back, and, keeping no
// cells, the one used when there is no terminal at all.
#include <cstdint>
#include <vector>

namespace velmor {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Whether the hardware cursor is shown.
enum class CursorVisibility : std::uint8_t { hidden, shown };

// Start and end scan line of the hardware cursor.
struct CursorShape {
    std::uint8_t startLine = 7;
    std::uint8_t endLine = 7;
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// Something the cells alone cannot tell a renderer: that a region moved or was
// blanked as a whole (so the terminal can do the same with its own scroll and
// erase), or that the bell rang.
struct DisplayEvent {
    enum class Kind : std::uint8_t { scrollUp, blank, bell };
    Kind kind;
    int top = 0;     // first row of the region (1-based)
    int bottom = 0;  // last row of the region
    int lines = 0;   // rows moved, for scrollUp
};

// The columns of one row stored into since the last refresh: first..last, none
// when first > last.
struct ChangedColumns {
    int first;
    int last;
    bool none() const { return first > last; }
};

// Whether anything reads the cells back (a renderer, a test). With no terminal
// at all nothing does: the display then keeps one row of cells that every row
// stores into, and its clears, scrolls and bells cost nothing.
enum class CellMemory : std::uint8_t { kept, none };

class Display {
public:
    // rows: 25, 43 or 50; columns: 80 or 40.
    Display(int rows, int columns, CellMemory memory = CellMemory::kept);
    virtual ~Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The cell memory; rows and columns are 1-based. A cell reached for a store
    // is marked as changed.
    Cell& cell(int row, int column) {
        noteChange(row, column, column);
        return cells_[index(row, column)];
    }
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // A row's characters as a string of `columns()` bytes (for tests and renderers).
    std::vector<std::uint8_t> rowText(int row) const;

    // The firmware's record of the cursor position. The hardware cursor stands
    // there when it is visible; teletype output writes there. The column may be
    // columns() + 1 after a store into the last column: the next teletype
    // character then goes to the next row.
    int recordRow() const { return recordRow_; }
    int recordColumn() const { return recordColumn_; }
    void setCursorRecord(int row, int column);

    // Window scroll service: rows top..bottom move up by `lines`, the rows that
    // come free at the bottom are blanked with `fill`. A line count of 0 blanks
    // the whole region.
    void scrollUp(int top, int bottom, int lines, std::uint8_t fill);

    // Write character and attribute: `count` copies from (row, column) on, within
    // the row. The cursor record does not move.
    void writeRepeated(int row, int column, std::uint8_t character, std::uint8_t attribute,
                       int count);

    // Teletype output at the cursor record: CR to column 1, LF one row down
    // (scrolling the whole screen at the bottom row), BS one column back, BEL the
    // bell; every other byte is stored with attribute 7 and the record advances,
    // wrapping to the next row after the last column.
    void teletype(std::uint8_t byte);

    void setCursorVisibility(CursorVisibility visibility) {
        cursorVisible_ = visibility == CursorVisibility::shown;
    }
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorShape(CursorShape shape) { cursorShape_ = shape; }
    CursorShape cursorShape() const { return cursorShape_; }
    // The bell, as teletype output of the byte 7 sounds it.
    void ringBell();

    // About to wait or end: show the cells. The in-memory display only forgets
    // its events and its marks of changed cells.
    virtual void refresh();
    // The run is over: the terminal gets its modes back (the cursor shown with its
    // default shape). Nothing on the screen is cleared.
    virtual void giveBack() {}
    // The terminal stopped taking what is drawn, and its wait was ended (it is
    // not drained): nothing shown from now on may be seen.
    virtual bool stalled() const { return false; }

    // Events since the last refresh, oldest first.
    const std::vector<DisplayEvent>& events() const { return events_; }
    // The cells changed since the last refresh, so that a renderer that showed
    // the cells then compares only these. Every store marks its cell (cell(),
    // writeRepeated, teletype); a scroll carries the marks of the rows it moves
    // along with them and marks the rows it blanks. Rows firstChangedRow() to
    // lastChangedRow() hold every mark (none when the first is past the last).
    ChangedColumns changedColumns(int row) const {
        return changes_[static_cast<std::size_t>(row - 1)];
    }
    int firstChangedRow() const { return firstChangedRow_; }
    int lastChangedRow() const { return lastChangedRow_; }

protected:
    void clearEvents() { events_.clear(); }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * rowStride_ + (column - 1));
    }
    bool keepsCells() const { return rowStride_ != 0; }
    void noteChange(int row, int first, int last) {
        ChangedColumns& changed = changes_[static_cast<std::size_t>(row - 1)];
        if (first < changed.first) changed.first = first;
        if (last > changed.last) changed.last = last;
        if (row < firstChangedRow_) firstChangedRow_ = row;
        if (row > lastChangedRow_) lastChangedRow_ = row;
    }
    void forgetChanges();

    int rows_;
    int columns_;
    int rowStride_;  // columns_, or 0 when every row shares one row of cells
    std::vector<Cell> cells_;
    int recordRow_ = 1;
    int recordColumn_ = 1;
    bool cursorVisible_ = true;
    CursorShape cursorShape_{};
    std::vector<DisplayEvent> events_;
    std::vector<ChangedColumns> changes_;  // one per row
    int firstChangedRow_;
    int lastChangedRow_;
};

}  // namespace velmor
