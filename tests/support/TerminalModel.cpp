/*
 * Plays a terminal on a grid of PC character cells, so a test can feed it output and compare what
 * it shows with a Display. The feed method splits the bytes into control characters, escape
 * sequences and UTF-8 characters, and keeps an unfinished tail for its next call. Complete pieces
 * move the cursor, change the attribute, or edit and scroll cells, all on shared state that
 * includes the scrolling region and a pending wrap. Sequences the model does not know are
 * collected, and showsWindow fails on them as well as on differing cells.
 */
#include "support/TerminalModel.h"

#include <algorithm>

#include "platform/Cp437.h"

namespace velmor::testing {
namespace {

// ANSI colour number to the PC one (the mapping is its own inverse).
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The result is never empty: "" gives a single -1, which lets the erase sequences read the first
// value unchecked. "5;;3" gives 5, -1, 3.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> values;
    int value = -1;  // -1: the parameter is empty, its default applies
    for (char c : parameters) {
        if (c == ';') {
            values.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        }
    }
    values.push_back(value);
    return values;
}

// A zero counts as missing, so a cursor movement by 0 moves by 1.
int parameter(const std::vector<int>& values, std::size_t index, int fallback) {
    return index < values.size() && values[index] > 0 ? values[index] : fallback;
}

}  // namespace

TerminalModel::TerminalModel(int rows, int columns, LineFeed lineFeed)
    : rows_(rows),
      columns_(columns),
      lineFeed_(lineFeed),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows) {}

std::string TerminalModel::row(int number) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column)
        text += static_cast<char>(cell(number, column).character);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The foreground returns to 7, and intensity and blink are dropped: attribute 0x9E gives a blank
// with 0x17.
Cell TerminalModel::blank() const {
    // Erased and inserted cells take the current background.
    return Cell{' ', static_cast<std::uint8_t>((attribute_ & 0x70) | 0x07)};
}

void TerminalModel::feed(std::string_view bytes) {
    // Output may be cut anywhere between two calls, so the tail kept last time goes in front and
    // is parsed again from its first byte.
    std::string input = pending_;
    input.append(bytes);
    pending_.clear();
    std::size_t at = 0;
    while (at < input.size()) {
        const auto byte = static_cast<unsigned char>(input[at]);
        if (byte == 0x1B) {
            if (at + 1 >= input.size()) {
                pending_ = input.substr(at);
                return;
            }
            const char next = input[at + 1];
            if (next == '[') {
                // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E is the final
                // one that names the command.
                std::size_t end = at + 2;
                while (end < input.size() && (static_cast<unsigned char>(input[end]) < 0x40 ||
                                              static_cast<unsigned char>(input[end]) > 0x7E))
                    ++end;
                if (end >= input.size()) {
                    pending_ = input.substr(at);
                    return;
                }
                csi(std::string_view(input).substr(at + 2, end - at - 2), input[end]);
                at = end + 1;
                continue;
            }
            if (next == 'P') {
                // A device control string (a question to the terminal): up to ST,
                // nothing shown.
                const std::size_t end = input.find("\x1b\\", at + 2);
                if (end == std::string::npos) {
                    pending_ = input.substr(at);
                    return;
                }
                at = end + 2;
                continue;
            }
            switch (next) {
            case '7':
                // Only the position is saved; the attribute is not restored with it.
                savedRow_ = row_;
                savedColumn_ = column_;
                break;
            case '8':
                row_ = savedRow_;
                column_ = savedColumn_;
                wrapPending_ = false;
                break;
            case 'M': reverseIndex(); break;
            case '=':
            case '>': break;  // keypad modes
            default: unknown_.push_back(input.substr(at, 2)); break;
            }
            at += 2;
            continue;
        }
        if (byte < 0x20) {
            switch (byte) {
            case '\r':
                column_ = 1;
                wrapPending_ = false;
                break;
            case '\n': lineFeed(); break;
            case '\b':
                if (column_ > 1) --column_;
                wrapPending_ = false;
                break;
            case '\a': break;
            default: unknown_.push_back(std::string(1, static_cast<char>(byte))); break;
            }
            ++at;
            continue;
        }
        // A UTF-8 character.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // A character cut off at the end waits for the next call, since decoding it now would read
        // past the input.
        if (at + length > input.size()) {
            pending_ = input.substr(at);
            return;
        }
        // The lead byte gives its low bits and each following byte adds six. E2 94 80 starts as 2,
        // becomes 0x94 and then 0x2500, a horizontal box line.
        char32_t codePoint = length == 1   ? byte
                             : length == 2 ? byte & 0x1F
                             : length == 3 ? byte & 0x0F
                                           : byte & 0x07;
        for (std::size_t i = 1; i < length; ++i)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(input[at + i]) & 0x3F);
        put(codePoint);
        at += length;
    }
}

// Wrapping is put off until another character arrives. On 80 columns the 80th character leaves the
// cursor in column 80 with the wrap pending, and the 81st goes to column 1 of the next row. The
// bottom right cell can thus be filled without scrolling.
void TerminalModel::put(char32_t codePoint) {
    if (wrapPending_ && autowrap_) {
        column_ = 1;
        const LineFeed saved = lineFeed_;
        lineFeed_ = LineFeed::only;
        lineFeed();
        lineFeed_ = saved;
    }
    wrapPending_ = false;
    const int character = unicodeToCp437(codePoint);
    at(row_, column_) =
        Cell{static_cast<std::uint8_t>(character < 0 ? '?' : character), attribute_};
    if (column_ < columns_) {
        // Without autowrap the cursor stays in the last column, and further characters overwrite
        // that cell.
        ++column_;
    } else if (autowrap_) {
        wrapPending_ = true;
    }
}

void TerminalModel::lineFeed() {
    wrapPending_ = false;
    // Only the bottom row of the scrolling region scrolls. Below the region the cursor moves down
    // to the last row of the screen and stops there.
    if (row_ == bottom_) {
        scrollUp(top_, bottom_);
    } else if (row_ < rows_) {
        ++row_;
    }
    if (lineFeed_ == LineFeed::withCarriageReturn) column_ = 1;
}

void TerminalModel::reverseIndex() {
    wrapPending_ = false;
    if (row_ == top_) {
        scrollDown(top_, bottom_);
    } else if (row_ > 1) {
        --row_;
    }
}

void TerminalModel::scrollUp(int top, int bottom) {
    // Rows are copied from the top down so that each is read before it is overwritten; scrollDown
    // goes the other way for the same reason.
    for (int row = top; row < bottom; ++row)
        for (int column = 1; column <= columns_; ++column) at(row, column) = at(row + 1, column);
    for (int column = 1; column <= columns_; ++column) at(bottom, column) = blank();
}

void TerminalModel::scrollDown(int top, int bottom) {
    for (int row = bottom; row > top; --row)
        for (int column = 1; column <= columns_; ++column) at(row, column) = at(row - 1, column);
    for (int column = 1; column <= columns_; ++column) at(top, column) = blank();
}

void TerminalModel::csi(std::string_view parameters, char final) {
    const std::string whole = "\x1b[" + std::string(parameters) + final;
    if (!parameters.empty() && parameters.front() == '?') {
        const std::vector<int> values = numbers(parameters.substr(1));
        const int mode = parameter(values, 0, 0);
        if (final == 'h' || final == 'l') {
            if (mode == 7) {
                autowrap_ = final == 'h';
                // A wrap left pending would otherwise take effect on the next character after
                // autowrap is switched back on.
                if (!autowrap_) wrapPending_ = false;
                return;
            }
            if (mode == 25) {
                cursorShown_ = final == 'h';
                return;
            }
        }
        if (final == 'c') return;  // the Linux console's cursor shape
        unknown_.push_back(whole);
        return;
    }
    // The space stands directly before the final byte, so it ends the parameter text.
    if (!parameters.empty() && parameters.back() == ' ') {
        if (final == 'q') return;  // the cursor shape
        unknown_.push_back(whole);
        return;
    }
    const std::vector<int> values = numbers(parameters);
    const int count = parameter(values, 0, 1);
    // Colour changes and edits within the screen keep a pending wrap: after a full row and a new
    // colour, the next character still belongs on the next row. Other sequences drop it, so text
    // after a cursor movement lands where the cursor was put.
    const bool moves = final != 'm' && final != '@' && final != 'P' && final != 'K' &&
                       final != 'J' && final != 'X';
    if (moves) wrapPending_ = false;
    switch (final) {
    case 'H':
    case 'f':
        // Positions count from 1 on the whole screen, not from the scrolling region, and are held
        // to its edges: 99;200 on 25 by 80 goes to 25;80.
        row_ = std::clamp(parameter(values, 0, 1), 1, rows_);
        column_ = std::clamp(parameter(values, 1, 1), 1, columns_);
        return;
    // The region's top stops the cursor unless it starts above it. With a region of rows 5 to 20,
    // moving up 8 from row 10 ends at 5, and from row 3 at 1. Moving down mirrors this.
    case 'A': row_ = std::max(row_ >= top_ ? top_ : 1, row_ - count); return;
    case 'B': row_ = std::min(row_ <= bottom_ ? bottom_ : rows_, row_ + count); return;
    case 'C': column_ = std::min(columns_, column_ + count); return;
    case 'D': column_ = std::max(1, column_ - count); return;
    case 'G':
    case '`': column_ = std::clamp(count, 1, columns_); return;
    case 'd': row_ = std::clamp(count, 1, rows_); return;
    case 'r': {
        const int top = parameter(values, 0, 1);
        const int bottom = std::min(parameter(values, 1, rows_), rows_);
        // A region needs at least two rows; otherwise the old one stays, though the cursor still
        // goes to the top left.
        if (top < bottom) {
            top_ = top;
            bottom_ = bottom;
        }
        row_ = column_ = 1;
        return;
    }
    case 'J': {
        // Zero is a mode of its own here, so the value is read directly; only a missing one, -1,
        // is raised to 0.
        const int mode = std::max(values[0], 0);
        for (int row = 1; row <= rows_; ++row)
            for (int column = 1; column <= columns_; ++column) {
                // The cursor's own cell counts as after, so mode 1, which erases up to and
                // including the cursor, needs the extra test below.
                const bool after = row > row_ || (row == row_ && column >= column_);
                if (mode == 2 || (mode == 0 && after) || (mode == 1 && !after) ||
                    (mode == 1 && row == row_ && column == column_))
                    at(row, column) = blank();
            }
        return;
    }
    case 'K': {
        const int mode = std::max(values[0], 0);
        for (int column = 1; column <= columns_; ++column)
            if (mode == 2 || (mode == 0 && column >= column_) || (mode == 1 && column <= column_))
                at(row_, column) = blank();
        return;
    }
    case 'X':
        // Cells are erased in place; nothing moves in from the right.
        for (int column = column_; column < column_ + count && column <= columns_; ++column)
            at(row_, column) = blank();
        return;
    case '@':
        // Going from right to left reads each cell before it is overwritten. Inserting 3 at column
        // 10 moves column 12 to 15 and blanks 10 to 12.
        for (int column = columns_; column >= column_; --column)
            at(row_, column) = column - count >= column_ ? at(row_, column - count) : blank();
        return;
    case 'P':
        // Deletion goes from left to right for the same reason. Removing 3 on an 80-column row
        // moves column 80 to 77 and blanks 78 to 80.
        for (int column = column_; column <= columns_; ++column)
            at(row_, column) = column + count <= columns_ ? at(row_, column + count) : blank();
        return;
    case 'm': sgr(values); return;
    case 'c': return;  // the device attributes asked for: nothing shown
    default: unknown_.push_back(whole); return;
    }
}

// Unpacks the attribute into foreground, intensity, background and blink, applies the values in
// order and packs it again. The values 0, 1, 33, 44 give foreground 6 with intensity on background
// 1, which is 0x1E. An empty parameter arrives as -1 and resets like 0.
void TerminalModel::sgr(const std::vector<int>& values) {
    int foreground = attribute_ & 0x07;
    bool intense = (attribute_ & 0x08) != 0;
    int background = (attribute_ >> 4) & 0x07;
    bool blink = (attribute_ & 0x80) != 0;
    for (int value : values) {
        if (value <= 0) {
            foreground = 7;
            intense = false;
            background = 0;
            blink = false;
        } else if (value == 1) {
            intense = true;
        } else if (value == 5) {
            blink = true;
        } else if (value == 22) {
            intense = false;
        } else if (value == 25) {
            blink = false;
        } else if (value >= 30 && value <= 37) {
            foreground = kPcColour[value - 30];
        } else if (value == 39) {
            foreground = 7;
        } else if (value >= 40 && value <= 47) {
            background = kPcColour[value - 40];
        } else if (value == 49) {
            background = 0;
        } else if (value >= 90 && value <= 97) {
            // The attribute has a single intensity bit, so the bright colours set the same one as
            // value 1, and 22 clears it for both.
            foreground = kPcColour[value - 90];
            intense = true;
        } else {
            unknown_.push_back("SGR " + std::to_string(value));
        }
    }
    attribute_ = static_cast<std::uint8_t>(foreground | (intense ? 0x08 : 0) | (background << 4) |
                                           (blink ? 0x80 : 0));
}

::testing::AssertionResult showsWindow(const TerminalModel& terminal, const Display& display,
                                       int top, int left, bool keyLineKept) {
    const int viewRows = std::min(terminal.rows(), display.rows());
    std::string differences;
    for (int row = 1; row <= terminal.rows(); ++row) {
        // Zero marks a terminal row beyond the display. With 10 terminal rows, 25 display rows and
        // top 4, row 3 shows display row 6; row 10 shows row 25 if the key line is kept, otherwise
        // 13.
        const int screenRow = row > viewRows                   ? 0
                              : keyLineKept && row == viewRows ? display.rows()
                                                               : top + row - 1;
        std::string shown;
        std::string wanted;
        bool same = true;
        for (int column = 1; column <= terminal.columns(); ++column) {
            const int screenColumn = left + column - 1;
            const bool onScreen = screenRow >= 1 && screenRow <= display.rows() &&
                                  screenColumn >= 1 && screenColumn <= display.columns();
            // Where the window reaches past the display, the terminal must hold default cells, so
            // leftovers there count as differences.
            const Cell expected = onScreen ? display.cell(screenRow, screenColumn) : Cell{};
            const Cell& actual = terminal.cell(row, column);
            same = same && actual == expected;
            shown += static_cast<char>(actual.character);
            wanted += static_cast<char>(expected.character);
        }
        if (!same) {
            differences += "\n  row " + std::to_string(row) + " shows  [" + shown + "]";
            differences += "\n  row " + std::to_string(row) + " wanted [" + wanted + "]";
            if (shown == wanted) differences += " (attributes differ)";
        }
    }
    if (!terminal.unknown().empty()) {
        differences += "\n  unknown sequences:";
        for (const std::string& sequence : terminal.unknown()) {
            differences += ' ';
            // Escape characters are spelled out, so that printing the failure message does not
            // send the sequence to the real terminal.
            for (char c : sequence)
                differences += c == '\x1b' ? std::string("\\e") : std::string(1, c);
        }
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal does not show the window from row " << top
                                         << ", column " << left << ":" << differences;
}

}  // namespace velmor::testing
