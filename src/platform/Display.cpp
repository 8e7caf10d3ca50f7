/*
 * Stores go into a row-major cell array, and the span of columns touched in each row is noted
 * beside it. Scrolls, blanks and bells are also queued as events, in the order they happen.
 * Teletype output moves the cursor record and scrolls through the same path as a direct window
 * scroll. A refresh drops events and marks together, so both describe changes since the same
 * moment.
 */
#include "platform/Display.h"

#include <algorithm>

namespace velmor {

// A stride of 0 lands every row on the same cells. Marks start inverted (first past last), so the
// first store sets both ends.
Display::Display(int rows, int columns, CellMemory memory)
    : rows_(rows),
      columns_(columns),
      rowStride_(memory == CellMemory::kept ? columns : 0),
      cells_(static_cast<std::size_t>(memory == CellMemory::kept ? rows * columns : columns)),
      changes_(static_cast<std::size_t>(rows), ChangedColumns{columns + 1, 0}),
      firstChangedRow_(rows + 1),
      lastChangedRow_(0) {}

// Being const, this reads through the const cell() and leaves no change marks.
std::vector<std::uint8_t> Display::rowText(int row) const {
    std::vector<std::uint8_t> text;
    text.reserve(static_cast<std::size_t>(columns_));
    for (int column = 1; column <= columns_; ++column) text.push_back(cell(row, column).character);
    return text;
}

void Display::setCursorRecord(int row, int column) {
    recordRow_ = std::clamp(row, 1, rows_);
    recordColumn_ = std::clamp(column, 1, columns_ + 1);
}

void Display::scrollUp(int top, int bottom, int lines, std::uint8_t fill) {
    // The single shared row has no region to move; the iterators below would run past its end.
    if (!keepsCells()) return;
    top = std::clamp(top, 1, rows_);
    bottom = std::clamp(bottom, top, rows_);
    const int height = bottom - top + 1;
    const auto rowStart = [this](int row) {
        return cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
    };
    if (lines <= 0 || lines >= height) {
        std::fill(rowStart(top), rowStart(bottom + 1), Cell{' ', fill});
        for (int row = top; row <= bottom; ++row) noteChange(row, 1, columns_);
        events_.push_back({DisplayEvent::Kind::blank, top, bottom, 0});
        return;
    }
    std::move(rowStart(top + lines), rowStart(bottom + 1), rowStart(top));
    std::fill(rowStart(bottom - lines + 1), rowStart(bottom + 1), Cell{' ', fill});
    // The rows that move take their marks along; the ones that come free are
    // changed whole.
    const auto changesOf = [this](int row) {
        return changes_.begin() + static_cast<std::ptrdiff_t>(row - 1);
    };
    std::move(changesOf(top + lines), changesOf(bottom + 1), changesOf(top));
    std::fill(changesOf(bottom - lines + 1), changesOf(bottom + 1), ChangedColumns{1, columns_});
    // The rows in between keep what they carry; the bounds need only hold them.
    firstChangedRow_ = std::min(firstChangedRow_, top);
    lastChangedRow_ = std::max(lastChangedRow_, bottom);
    events_.push_back({DisplayEvent::Kind::scrollUp, top, bottom, lines});
}

void Display::writeRepeated(int row, int column, std::uint8_t character, std::uint8_t attribute,
                            int count) {
    if (!keepsCells() || row < 1 || row > rows_ || column < 1) return;
    const int last = std::min(columns_, column + count - 1);
    // A count of 0 or less ends here; at column 78 of 80, a count of 10 is cut to 3 cells.
    if (last < column) return;
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, column)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(row, last)) + 1,
              Cell{character, attribute});
    noteChange(row, column, last);
}

void Display::teletype(std::uint8_t byte) {
    auto nextRow = [this] {
        if (recordRow_ < rows_) {
            ++recordRow_;
        } else {
            scrollUp(1, rows_, 1, 7);
        }
    };
    switch (byte) {
    case '\r': recordColumn_ = 1; return;
    case '\n': nextRow(); return;
    case '\b':
        if (recordColumn_ > 1) --recordColumn_;
        return;
    case 7: ringBell(); return;
    default: break;
    }
    // The wrap waits for the next stored byte, so a CR after a full row returns to that row's
    // start.
    if (recordColumn_ > columns_) {
        recordColumn_ = 1;
        nextRow();
    }
    cell(recordRow_, recordColumn_) = Cell{byte, 7};
    ++recordColumn_;
}

void Display::ringBell() {
    if (keepsCells()) events_.push_back({DisplayEvent::Kind::bell, 0, 0, 0});
}

void Display::refresh() {
    events_.clear();
    forgetChanges();
}

void Display::forgetChanges() {
    // With nothing marked, the bounds are crossed and the loop does not run.
    for (int row = firstChangedRow_; row <= lastChangedRow_; ++row)
        changes_[static_cast<std::size_t>(row - 1)] = ChangedColumns{columns_ + 1, 0};
    firstChangedRow_ = rows_ + 1;
    lastChangedRow_ = 0;
}

}  // namespace velmor
