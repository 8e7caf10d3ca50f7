// The terminal renderer. Control sequences it emits (ESC is 0x1B, CSI is ESC [):
//
//   CSI 0 m            SGR 0: default colours; attribute 7 and every erase and scroll use it
//   CSI 0;[5;]3f;4b m  SGR for another attribute: f and b are the ANSI colour numbers of the
//                      PC colours, 9f instead of 3f for an intense foreground (1;3f on the
//                      Linux console), 5 for the blink bit
//   CSI r ; c H        cursor position (CSI r H for column 1, CSI H for the top left)
//   CSI H CSI 2J       erase the whole terminal: the first refresh (the mode is set), a
//                      repaint after a resize, and a blank of the whole text window
//   CSI t ; b r        scroll region (DECSTBM) for a scroll; it stays set until another
//                      region is needed or the end (CSI r resets it; both home the cursor)
//   LF                 at the bottom margin: scrolls the region up by one row
//   ESC M              at the top margin: scrolls it down by one row (a window onto a
//                      larger screen that moves up)
//   CSI ? 7 l / h      autowrap off while the program runs, so no cell, not even the
//                      bottom-right one, makes the terminal wrap or scroll; on at the end
//   CSI ? 25 l / h     hide / show the hardware cursor
//   CSI 4 SP q         steady underline cursor (the normal shape); CSI 2 SP q steady block
//                      (the insert shape); CSI 0 SP q the user's default at the end
//   CSI ? 2 c, CSI ? 8 c, CSI ? 0 c
//                      the same three shapes on the Linux console (TERM=linux)
//   ESC >              keypad back to numeric mode at the end
//   BEL                the bell
//   ESC 7 / ESC 8      save / restore the cursor around CSI r, on the crash path only
//
// Not used: the alternate screen (the last screen stays after the run), synchronized
// output (one write per refresh already keeps a frame together in practice), cheaper
// cursor motions than CUP (a refresh moves the cursor a few times at most).
#include "terminal/TerminalRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/Cp437.h"
#include "terminal/ControlSequences.h"

namespace velmor {
namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSgrDefault = "\x1b[0m";
constexpr std::string_view kEraseAll = "\x1b[H\x1b[2J";
constexpr std::string_view kResetRegion = "\x1b[r";
constexpr std::string_view kReverseIndex = "\x1bM";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderline = "\x1b[4 q";
constexpr std::string_view kBlock = "\x1b[2 q";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kLinuxUnderline = "\x1b[?2c";
constexpr std::string_view kLinuxBlock = "\x1b[?8c";
constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";

constexpr std::uint8_t kDefaultAttribute = 7;

// PC colour number (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) to the ANSI one.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

// ---- Start-up choices -----------------------------------------------------------

ScreenSize chooseScreenSize(int terminalRows, int terminalColumns) {
    ScreenSize size{25, 80};
    if (terminalColumns >= 80) {
        size.columns = 80;
    } else if (terminalColumns >= 40) {
        size.columns = 40;
    }
    if (terminalRows == 43 || terminalRows == 50) size.rows = terminalRows;
    return size;
}

// ---- TerminalRenderer --------------------------------------------------------------

TerminalRenderer::TerminalRenderer(ByteSink& sink, int screenRows, int screenColumns,
                                   TerminalTraits terminal)
    : sink_(sink), screenRows_(screenRows), screenColumns_(screenColumns), terminal_(terminal) {
    view_.rows = std::min(screenRows_, terminal_.rows);
    view_.columns = std::min(screenColumns_, terminal_.columns);
    shadow_.assign(static_cast<std::size_t>(view_.rows * view_.columns), Cell{});
}

void TerminalRenderer::resize(int terminalRows, int terminalColumns) {
    terminal_.rows = std::max(terminalRows, 1);
    terminal_.columns = std::max(terminalColumns, 1);
    repaintPending_ = true;
}

// ---- The view -----------------------------------------------------------------------

int TerminalRenderer::screenRow(int row) const {
    if (view_.keyLineKept && row == view_.rows) return screenRows_;
    return view_.top + row - 1;
}

int TerminalRenderer::terminalRow(int screenRow) const {
    if (view_.keyLineKept && screenRow == screenRows_) return view_.rows;
    const int row = screenRow - view_.top + 1;
    return row >= 1 && row <= view_.windowRows() ? row : 0;
}

TerminalRenderer::View TerminalRenderer::placeView(const Display& display, View from) const {
    View view = from;
    view.rows = std::min(screenRows_, terminal_.rows);
    view.columns = std::min(screenColumns_, terminal_.columns);
    const int cursorRow = display.recordRow();
    const int cursorColumn = std::min(display.recordColumn(), screenColumns_);

    // One row short, the key line keeps the terminal's last row while it shows
    // anything; the window above it then ranges over the text window.
    view.keyLineKept = false;
    if (terminal_.rows == screenRows_ - 1 && screenRows_ > 2) {
        for (int column = 1; column <= screenColumns_ && !view.keyLineKept; ++column)
            view.keyLineKept = display.cell(screenRows_, column) != Cell{};
    }
    const int windowRows = view.windowRows();
    // The window ranges over the text window; the bottom row is in its range
    // only while the cursor is on it (teletype output there) and the key line
    // does not keep a row of its own.
    const int lastRow =
        !view.keyLineKept && cursorRow == screenRows_ ? screenRows_ : screenRows_ - 1;
    int top = std::clamp(view.top, 1, std::max(1, lastRow - windowRows + 1));
    if (view.keyLineKept && cursorRow == screenRows_) {
        // The cursor on the key line's row: the window shows the rows right
        // above it, so that the terminal shows one piece of the screen.
        top = std::max(1, screenRows_ - windowRows);
    } else if (cursorRow < top) {
        top = cursorRow;
    } else if (cursorRow > top + windowRows - 1) {
        top = cursorRow - windowRows + 1;
    }
    view.top = std::max(top, 1);

    int left = std::clamp(view.left, 1, screenColumns_ - view.columns + 1);
    if (cursorColumn < left) {
        left = cursorColumn;
    } else if (cursorColumn > left + view.columns - 1) {
        left = cursorColumn - view.columns + 1;
    }
    view.left = std::max(left, 1);
    return view;
}

void TerminalRenderer::appendViewMove(std::string& out, const View& next) {
    // A window that moves up or down by fewer rows than it has: the rows it
    // keeps scroll into their new place (a key line that comes or goes moves
    // with them), and only the rows that come into view are drawn.
    const int shift = next.top - view_.top;
    const int rows = next.keyLineKept == view_.keyLineKept ? next.windowRows() : next.rows;
    const bool sameSize = next.rows == view_.rows && next.columns == view_.columns;
    if (sameSize && shift != 0 && std::abs(shift) < rows) {
        appendRegion(out, 1, rows);
        appendAttribute(out, kDefaultAttribute);
        if (shift > 0) {
            appendMove(out, rows, 1);
            out.append(static_cast<std::size_t>(shift), '\n');
        } else {
            appendMove(out, 1, 1);
            for (int i = 0; i < -shift; ++i) out += kReverseIndex;
        }
        const std::vector<Cell> before = shadow_;
        for (int row = 1; row <= rows; ++row) {
            const int from = row + shift;
            for (int column = 1; column <= view_.columns; ++column)
                shadow(row, column) =
                    from >= 1 && from <= rows
                        ? before[static_cast<std::size_t>((from - 1) * view_.columns + column - 1)]
                        : Cell{};
        }
    }
    view_ = next;
}

void TerminalRenderer::appendRegion(std::string& out, int top, int bottom) {
    if (regionTop_ == top && regionBottom_ == bottom) return;
    out += kCsi;
    appendNumber(out, top);
    out += ';';
    appendNumber(out, bottom);
    out += 'r';
    regionTop_ = top;
    regionBottom_ = bottom;
    forgetCursor();  // DECSTBM homes the cursor
}

// ---- Rendering ------------------------------------------------------------------------

bool TerminalRenderer::differs(const Display& display) const {
    if (!display.events().empty()) return true;
    for (int row = 1; row <= view_.rows; ++row)
        for (int column = 1; column <= view_.columns; ++column)
            if (display.cell(screenRow(row), view_.left + column - 1) != shadow(row, column))
                return true;
    return false;
}

void TerminalRenderer::render(const Display& display) {
    // After release() the terminal belongs to the shell again; an idle refresh
    // must not take it back (it would hide the cursor).
    if (released_ && !repaintPending_ && !differs(display)) return;
    std::string out;
    appendFrame(out, display);
    appendCursor(out, display);
    if (!out.empty()) sink_.write(out);
}

void TerminalRenderer::release(const Display& display) {
    if (!started_) return;  // the terminal was never touched
    if (released_ && !repaintPending_ && !differs(display)) return;
    std::string out;
    appendFrame(out, display);
    appendRelease(out, display);
    released_ = true;
    sink_.write(out);
}

std::string TerminalRenderer::crashRestoreBytes(bool linuxConsole) {
    std::string out;
    out +=
        "\x1b"
        "7";  // DECSC: CSI r homes the cursor; keep the place
    out += kResetRegion;
    out +=
        "\x1b"
        "8";
    out += kSgrDefault;
    out += kAutowrapOn;
    out += sequence::keypadNumeric;
    out += linuxConsole ? kLinuxDefaultShape : kDefaultShape;
    out += kShowCursor;
    out += "\r\n";  // the shell's message and prompt start on a line of their own
    return out;
}

void TerminalRenderer::appendTakeOver(std::string& out, bool clear) {
    out += kSgrDefault;
    attributeKnown_ = true;
    attribute_ = kDefaultAttribute;
    out += kResetRegion;  // also one a crashed program may have left behind
    regionTop_ = regionBottom_ = 0;
    out += kAutowrapOff;
    out += kHideCursor;
    cursorShownKnown_ = true;
    cursorShown_ = false;
    // After a stop and continue (or a crash of another program) the terminal's
    // cursor shape is unknown: the next shown cursor sends its shape again.
    shape_ = Shape::unknown;
    forgetCursor();
    if (clear) {
        out += kEraseAll;
        std::fill(shadow_.begin(), shadow_.end(), Cell{});
        cursorKnown_ = true;
        cursorRow_ = cursorColumn_ = 1;
    }
}

void TerminalRenderer::appendFrame(std::string& out, const Display& display) {
    const bool repaint = !started_ || repaintPending_;
    if (repaint) {
        // The terminal's size may be new: the view is placed afresh, and the
        // shadow takes its size.
        view_ = placeView(display, view_);
        shadow_.assign(static_cast<std::size_t>(view_.rows * view_.columns), Cell{});
        // The first refresh sets the mode: the terminal is cleared. After a resize
        // the terminal may have reflowed or cut what it showed: clear and draw
        // everything again. Either way the blank shadow makes the events moot,
        // except the bell.
        appendTakeOver(out, true);
        started_ = true;
        released_ = false;
        repaintPending_ = false;
        for (const DisplayEvent& event : display.events())
            if (event.kind == DisplayEvent::Kind::bell) out += '\a';
    } else {
        if (released_) {
            appendTakeOver(out, false);
            released_ = false;
        }
        appendEvents(out, display);
        appendViewMove(out, placeView(display, view_));
    }
    appendCells(out, display);
}

void TerminalRenderer::appendEvents(std::string& out, const Display& display) {
    const std::vector<DisplayEvent>& events = display.events();
    // The last event that moves or blanks rows: before a scroll that is the
    // last one, the rows that it moves up are drawn as they now stand at their
    // place before the scroll, so what was written just before the scroll (the
    // character that filled the bottom row) goes out where the cursor already is.
    std::size_t lastMove = events.size();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].kind != DisplayEvent::Kind::bell) lastMove = i;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DisplayEvent& event = events[i];
        switch (event.kind) {
        case DisplayEvent::Kind::scrollUp: {
            // Scrolls of the same region in a row become one scroll.
            int lines = event.lines;
            while (i + 1 < events.size() && events[i + 1].kind == DisplayEvent::Kind::scrollUp &&
                   events[i + 1].top == event.top && events[i + 1].bottom == event.bottom) {
                lines += events[++i].lines;
            }
            // The terminal rows of the window that show the region (the key
            // line's own row is not among them).
            const int top = std::max(event.top, view_.top) - view_.top + 1;
            const int bottom =
                std::min(event.bottom, view_.top + view_.windowRows() - 1) - view_.top + 1;
            if (i == lastMove && bottom - top + 1 > lines)
                appendCellRows(out, top + lines, bottom, display, lines);
            appendScroll(out, top, bottom, lines);
            break;
        }
        case DisplayEvent::Kind::blank:
            // The whole text window (or the whole screen) blanked: one erase of the
            // terminal; row H is drawn again by the cell diff if it is not blank.
            // Smaller blanks are left to the cell diff.
            if (event.top <= 1 && event.bottom >= screenRows_ - 1) appendErase(out);
            break;
        case DisplayEvent::Kind::bell: out += '\a'; break;
        }
    }
}

void TerminalRenderer::appendScroll(std::string& out, int top, int bottom, int lines) {
    // Only the part of the region that the terminal shows (its rows top..bottom)
    // can scroll there; the shadow does exactly what the terminal does, so the
    // cell diff puts in whatever the terminal could not move.
    const int height = bottom - top + 1;
    if (height < 1 || lines < 1) return;
    if (height == 1) return;          // a one-row region: the diff costs no more than a scroll
    lines = std::min(lines, height);  // more lines than rows leave the region blank

    appendRegion(out, top, bottom);
    // New rows take the current background on most terminals: scroll in the
    // default colours, which is what the shadow assumes.
    appendAttribute(out, kDefaultAttribute);
    appendMove(out, bottom, 1);
    out.append(static_cast<std::size_t>(lines), '\n');

    for (int row = top; row <= bottom; ++row) {
        for (int column = 1; column <= view_.columns; ++column) {
            const int from = row + lines;
            shadow(row, column) = from <= bottom ? shadow(from, column) : Cell{};
        }
    }
}

void TerminalRenderer::appendErase(std::string& out) {
    appendAttribute(out, kDefaultAttribute);
    out += kEraseAll;
    std::fill(shadow_.begin(), shadow_.end(), Cell{});
    cursorKnown_ = true;
    cursorRow_ = cursorColumn_ = 1;
}

void TerminalRenderer::appendCells(std::string& out, const Display& display) {
    appendCellRows(out, 1, view_.rows, display, 0);
}

void TerminalRenderer::appendCellRows(std::string& out, int firstRow, int lastRow,
                                      const Display& display, int sourceOffset) {
    // A short gap of cells that the terminal already shows is sent again rather
    // than jumped over: a few glyphs cost less than a cursor position.
    constexpr int kLongestGapSentAgain = 4;
    const int columns = view_.columns;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int source = screenRow(row) - sourceOffset;
        for (int column = 1; column <= columns; ++column) {
            const Cell& wanted = display.cell(source, view_.left + column - 1);
            Cell& shown = shadow(row, column);
            if (wanted == shown) continue;
            if (cursorKnown_ && cursorRow_ == row && cursorColumn_ < column &&
                column - cursorColumn_ <= kLongestGapSentAgain && attributeKnown_) {
                bool sameAttribute = true;
                for (int at = cursorColumn_; at < column; ++at)
                    sameAttribute = sameAttribute && shadow(row, at).attribute == attribute_;
                if (sameAttribute) {
                    for (int at = cursorColumn_; at < column; ++at)
                        appendGlyph(out, shadow(row, at).character);
                    cursorColumn_ = column;
                }
            }
            appendMove(out, row, column);
            appendAttribute(out, wanted.attribute);
            appendGlyph(out, wanted.character);
            shown = wanted;
            // With autowrap off the terminal's cursor stays in the last column
            // after a glyph there; its place is then not worth trusting.
            if (column >= terminal_.columns) {
                forgetCursor();
            } else {
                cursorColumn_ = column + 1;
            }
        }
    }
}

void TerminalRenderer::appendCursor(std::string& out, const Display& display) {
    if (!display.cursorVisible()) {
        if (!cursorShownKnown_ || cursorShown_) out += kHideCursor;
        cursorShownKnown_ = true;
        cursorShown_ = false;
        return;
    }
    // The pending wrap (column W + 1) shows the cursor in column W.
    appendMove(out, cursorRowShown(display), cursorColumnShown(display));
    const Shape shape = display.cursorShape().startLine >= 6 ? Shape::underline : Shape::block;
    if (shape != shape_) {
        if (terminal_.linuxConsole) {
            out += shape == Shape::underline ? kLinuxUnderline : kLinuxBlock;
        } else {
            out += shape == Shape::underline ? kUnderline : kBlock;
        }
        shape_ = shape;
        shapeChanged_ = true;
    }
    if (!cursorShownKnown_ || !cursorShown_) out += kShowCursor;
    cursorShownKnown_ = true;
    cursorShown_ = true;
}

int TerminalRenderer::cursorRowShown(const Display& display) const {
    const int row = terminalRow(display.recordRow());
    return row != 0 ? row : std::clamp(display.recordRow() - view_.top + 1, 1, view_.rows);
}

int TerminalRenderer::cursorColumnShown(const Display& display) const {
    const int column = std::min(display.recordColumn(), screenColumns_) - view_.left + 1;
    return std::clamp(column, 1, view_.columns);
}

void TerminalRenderer::appendMove(std::string& out, int row, int column) {
    if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
    out += kCsi;
    if (row != 1 || column != 1) appendNumber(out, row);
    if (column != 1) {
        out += ';';
        appendNumber(out, column);
    }
    out += 'H';
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalRenderer::appendAttribute(std::string& out, std::uint8_t attribute) {
    if (attributeKnown_ && attribute_ == attribute) return;
    attributeKnown_ = true;
    attribute_ = attribute;
    if (attribute == kDefaultAttribute) {
        out += kSgrDefault;
        return;
    }
    const int foreground = kAnsiColour[attribute & 0x07];
    const bool intense = (attribute & 0x08) != 0;
    const int background = kAnsiColour[(attribute >> 4) & 0x07];
    const bool blink = (attribute & 0x80) != 0;
    out += kCsi;
    out += '0';
    if (blink) out += ";5";
    out += ';';
    if (intense && terminal_.linuxConsole) {
        out += "1;";
        appendNumber(out, 30 + foreground);
    } else {
        appendNumber(out, (intense ? 90 : 30) + foreground);
    }
    out += ';';
    appendNumber(out, 40 + background);
    out += 'm';
}

void TerminalRenderer::appendGlyph(std::string& out, std::uint8_t character) const {
    if (terminal_.utf8) {
        appendUtf8(out, cp437ToUnicode(character));
    } else if (character == 0) {
        out += ' ';
    } else {
        out += character >= 32 && character <= 126 ? static_cast<char>(character) : '?';
    }
}

void TerminalRenderer::appendRelease(std::string& out, const Display& display) {
    if (regionTop_ != 0) {
        out += kResetRegion;
        regionTop_ = regionBottom_ = 0;
        forgetCursor();
    }
    appendAttribute(out, kDefaultAttribute);
    out += kAutowrapOn;
    out += sequence::keypadNumeric;
    // The shell's prompt comes where the display's cursor record is shown.
    const int row = cursorRowShown(display);
    if (display.recordColumn() > screenColumns_) {
        // The pending wrap: the prompt goes on the next row (scrolling the
        // terminal when that is its last).
        appendMove(out, row, cursorColumnShown(display));
        out += "\r\n";
        forgetCursor();
    } else {
        appendMove(out, row, cursorColumnShown(display));
    }
    if (shapeChanged_) {
        out += terminal_.linuxConsole ? kLinuxDefaultShape : kDefaultShape;
        shapeChanged_ = false;
        shape_ = Shape::unknown;
    }
    out += kShowCursor;
    cursorShownKnown_ = true;
    cursorShown_ = true;
}

}  // namespace velmor
