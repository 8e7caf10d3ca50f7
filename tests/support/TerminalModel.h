#pragma once
// A small model of a terminal of the xterm kind, for checking what the renderer's
// bytes leave on the terminal rather than the bytes themselves: cells with the
// display's attributes, the cursor, the scroll region, autowrap with its pending
// wrap, and the sequences the renderer may send (cursor motions, scrolling,
// erasing, inserting and deleting characters, colours, modes). Anything else is
// noted as unknown, so a test sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"

namespace velmor::testing {

// Whether a line feed also returns the carriage, as a terminal in its ordinary
// (cooked) output mode does, or not, as in raw mode.
enum class LineFeed : std::uint8_t { only, withCarriageReturn };

class TerminalModel {
public:
    TerminalModel(int rows, int columns, LineFeed lineFeed = LineFeed::only);

    void feed(std::string_view bytes);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const Cell& cell(int row, int column) const {
        return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
    }
    // A row's characters, with trailing blanks removed.
    std::string row(int row) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorShown() const { return cursorShown_; }
    bool autowrap() const { return autowrap_; }
    int regionTop() const { return top_; }
    int regionBottom() const { return bottom_; }
    // Sequences the model does not know, in the order they came.
    const std::vector<std::string>& unknown() const { return unknown_; }

private:
    Cell& at(int row, int column) {
        return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
    }
    Cell blank() const;
    void put(char32_t codePoint);
    void lineFeed();
    void reverseIndex();
    void scrollUp(int top, int bottom);
    void scrollDown(int top, int bottom);
    void csi(std::string_view parameters, char final);
    void sgr(const std::vector<int>& values);

    int rows_;
    int columns_;
    LineFeed lineFeed_;
    std::vector<Cell> cells_;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    bool autowrap_ = true;
    bool cursorShown_ = true;
    int top_ = 1;
    int bottom_;
    std::uint8_t attribute_ = 7;
    int savedRow_ = 1;
    int savedColumn_ = 1;
    std::vector<std::string> unknown_;
    // A sequence or UTF-8 character split over two feeds.
    std::string pending_;
};

// Whether the model shows the display's rows and columns from (top, left) on,
// its last row showing the display's bottom row when `keyLineKept`; every
// difference is added to a failure message.
::testing::AssertionResult showsWindow(const TerminalModel& terminal, const Display& display,
                                       int top, int left, bool keyLineKept = false);

}  // namespace velmor::testing
