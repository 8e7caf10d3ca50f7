// The terminal renderer. Control sequences it emits (ESC is 0x1B, CSI is ESC [):
//
//   CSI 0 m            SGR 0: default colours; attribute 7 and every erase, scroll, insert
//                      and delete of characters use it
//   CSI 0;[5;]3f;4b m  SGR for another attribute: f and b are the ANSI colour numbers of the
//                      PC colours, 9f instead of 3f for an intense foreground (1;3f on the
//                      Linux console), 5 for the blink bit
//   cursor motion      the shortest that is sure to arrive, as the cursor stands:
//     CSI r ; c H        the cursor position (CSI r H for column 1, CSI H for the top left),
//                        always, and the only one while the row is unknown
//     CR, BS             to column 1, one column back (BS never after the last column,
//                        where only the row is known)
//     LF                 a row down, a few at most, only where it cannot scroll, and with a
//                        CR first unless the cursor is in column 1 (a terminal in its
//                        ordinary output mode returns the carriage on LF)
//     CSI n A / B        up / down, only where no margin of the scroll region lies between
//     CSI n C / D, CSI c G
//                        forward / back, the column outright
//     glyphs             up to four cells the terminal already shows, sent again
//   CSI n @, CSI n P   insert / delete n characters at the cursor (ICH, DCH): a row whose
//                      cells moved sideways (an insert or delete in the line, a window
//                      that moved) is moved by the terminal and only what is still wrong
//                      is drawn; never where it would push a character past the screen
//                      or pull one in from beyond it
//   CSI K              erase to the end of the row, where the rest of it is to be blank
//   CSI H CSI 2J       erase the whole terminal: the first refresh (the mode is set), a
//                      repaint after a resize
//   CSI 2J             the same for a blank of the whole text window, the cursor staying
//   CSI t ; b r        scroll region (DECSTBM) for a scroll; it stays set until another
//                      region is needed or the end (CSI r resets it; both home the cursor)
//   LF                 at the bottom margin: scrolls the region up by one row
//   ESC M              at the top margin: scrolls it down by one row (a window onto a
//                      larger screen that moves up)
//   CSI ? 7 l / h      autowrap off while the program runs, so no cell, not even the
//                      bottom-right one, makes the terminal wrap or scroll; on at the end
//   CSI ? 25 l / h     hide / show the hardware cursor; shown at the end (if it is not)
//   CSI 4 SP q         steady underline cursor (the normal shape); CSI 2 SP q steady block
//                      (the insert shape); only while the keys come from the terminal, and
//                      never where CursorShapes::untouched; at the end CSI n SP q with the
//                      style the terminal reported, CSI 2 SP q on rxvt, or CSI 0 SP q, the
//                      reset, where the style could not be learned (shapeGivenBack)
//   DCS $ q SP q ST, CSI c
//                      while the keys come from the terminal, with the first take-over, where
//                      CursorShapes::askedFor: DECRQSS for the cursor style, and the device
//                      attributes, which every terminal answers, after it: their answer
//                      settles the question
//   CSI ? 2 c, CSI ? 8 c, CSI ? 0 c
//                      the same three shapes on the Linux console (TERM=linux)
//   ESC = / ESC >      keypad application / normal mode at each take-over while the keys
//                      come from the terminal (the terminal's profile chooses); ESC >
//                      at the end, unless the take-over set the normal mode
//   BEL                the bell
//   ESC 7 / ESC 8      save / restore the cursor around CSI r, on the crash path only
//
// Every terminal the system meets (xterm and its kind, VTE, kitty, alacritty, tmux,
// screen, the Linux console, rxvt) has all of these.
//
// Not used: the alternate screen (the last screen stays after the run), synchronized
// output (one write per refresh already keeps a frame together in practice), tabs.
#include "terminal/TerminalRenderer.h"

#include <algorithm>
#include <string>

#include "platform/Cp437.h"

namespace velmor {
namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSgrDefault = "\x1b[0m";
constexpr std::string_view kEraseAll = "\x1b[H\x1b[2J";
constexpr std::string_view kResetRegion = "\x1b[r";
constexpr std::string_view kReverseIndex = "\x1bM";
constexpr std::string_view kEraseDisplay = "\x1b[2J";
constexpr std::string_view kEraseRow = "\x1b[K";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kKeypadApplication = "\x1b=";
constexpr std::string_view kKeypadNumeric = "\x1b>";
constexpr std::string_view kUnderline = "\x1b[4 q";
constexpr std::string_view kBlock = "\x1b[2 q";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kLinuxUnderline = "\x1b[?2c";
constexpr std::string_view kLinuxBlock = "\x1b[?8c";
constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";
constexpr std::string_view kAskCursorStyle = "\x1bP$q q\x1b\\";  // DECRQSS for SP q
constexpr std::string_view kAskDeviceAttributes = "\x1b[c";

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
    if (terminal_.rows >= screenRows_ && terminal_.columns >= screenColumns_) {
        // The whole screen fits: the view is the screen, wherever the cursor is.
        return View{.rows = screenRows_, .columns = screenColumns_};
    }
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
    if (sameSize && shift != 0 && (shift < 0 ? -shift : shift) < rows) {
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

bool TerminalRenderer::showsWholeScreen() const {
    // The view then starts at the screen's first row and column.
    return view_.rows == screenRows_ && view_.columns == screenColumns_;
}

bool TerminalRenderer::differs(const Display& display) const {
    if (!display.events().empty()) return true;
    const bool marked = started_ && !repaintPending_ && showsWholeScreen();
    for (int row = 1; row <= view_.rows; ++row) {
        int first = 1;
        int last = view_.columns;
        if (marked) {
            const ChangedColumns changed = display.changedColumns(row);
            first = std::max(changed.first, 1);
            last = std::min(changed.last, view_.columns);
        }
        for (int column = first; column <= last; ++column)
            if (display.cell(screenRow(row), view_.left + column - 1) != shadow(row, column))
                return true;
    }
    return false;
}

void TerminalRenderer::render(const Display& display) {
    // After giveBack() the terminal belongs to the shell again; an idle refresh
    // must not take it back (it would hide the cursor).
    if (givenBack_ && !repaintPending_ && !differs(display)) return;
    std::string out;
    appendFrame(out, display);
    appendCursor(out, display);
    if (!out.empty()) sink_.write(out);
}

void TerminalRenderer::giveBack(const Display& display) {
    if (!started_) {
        // A display that nothing was drawn into leaves the terminal untouched.
        // Otherwise its first frame goes out with what is given back, and asks
        // the terminal nothing: no key read would take the answer.
        if (display.events().empty() && !differs(display)) return;
        cursorStyleAsked_ = true;
    }
    if (givenBack_ && !repaintPending_ && !differs(display)) return;
    std::string out;
    appendFrame(out, display);
    appendGiveBack(out, display);
    givenBack_ = true;
    sink_.write(out);
}

void TerminalRenderer::takeKeyboard(KeyboardTakeOver takeOver) {
    keyboardTaken_ = true;
    keyboard_ = takeOver;
    // The Linux console sets its shapes otherwise, answers no DECRQSS and has a
    // reset of its own.
    if (terminal_.linuxConsole && keyboard_.cursorShapes != CursorShapes::untouched)
        keyboard_.cursorShapes = CursorShapes::reset;
}

void TerminalRenderer::terminalReported(const TerminalReport& report) {
    switch (report.kind) {
    case TerminalReport::Kind::cursorStyle:
        if (cursorStyleAsked_) {
            reportedStyle_ = kCsi;
            appendNumber(reportedStyle_, report.value);
            reportedStyle_ += " q";
        }
        break;
    case TerminalReport::Kind::deviceAttributes: awaitingAnswers_ = false; break;
    }
}

std::string_view TerminalRenderer::shapeGivenBack() const {
    if (!shapeChanged_) return {};
    if (terminal_.linuxConsole) return kLinuxDefaultShape;
    switch (keyboard_.cursorShapes) {
    case CursorShapes::askedFor:
        return reportedStyle_.empty() ? kDefaultShape : std::string_view(reportedStyle_);
    case CursorShapes::steadyBlockBack: return kBlock;
    case CursorShapes::reset: return kDefaultShape;
    case CursorShapes::untouched: return {};  // never set
    }
    return kDefaultShape;
}

std::string TerminalRenderer::crashRestoreBytes() {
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
    out += kKeypadNumeric;
    out += kShowCursor;
    out += "\r\n";  // the shell's message and prompt start on a line of their own
    return out;
}

void TerminalRenderer::appendTakeOver(std::string& out, TakeOver takeOver) {
    out += kSgrDefault;
    attributeKnown_ = true;
    attribute_ = kDefaultAttribute;
    out += kResetRegion;  // also one a crashed program may have left behind
    regionTop_ = regionBottom_ = 0;
    out += kAutowrapOff;
    out += kHideCursor;
    cursorShownKnown_ = true;
    cursorShown_ = false;
    if (keyboardTaken_) {
        out += keyboard_.keypad == KeypadMode::application ? kKeypadApplication : kKeypadNumeric;
        if (keyboard_.cursorShapes == CursorShapes::askedFor && !cursorStyleAsked_) {
            // Asked once, when nothing typed is waiting (the first frame goes out when
            // the run waits for a key): the answer comes before any key typed later.
            out += kAskCursorStyle;
            out += kAskDeviceAttributes;
            cursorStyleAsked_ = true;
            awaitingAnswers_ = true;
        }
    }
    // After a stop and continue (or a crash of another program) the terminal's
    // cursor shape is unknown: the next shown cursor sends its shape again.
    shape_ = Shape::unknown;
    forgetCursor();
    if (takeOver == TakeOver::erasing) {
        out += kEraseAll;
        std::fill(shadow_.begin(), shadow_.end(), Cell{});
        cursorKnown_ = true;
        cursorRow_ = cursorColumn_ = 1;
    }
}

void TerminalRenderer::appendFrame(std::string& out, const Display& display) {
    const bool repaint = !started_ || repaintPending_;
    // A terminal that shows the whole screen lags behind the display only in
    // the cells the display marked as changed since the last frame: the shadow
    // was the display then, and it scrolls as the display's rows and marks do.
    // Otherwise (a repaint, a window onto the screen, an erase below) every
    // cell is compared.
    compareAll_ = repaint || !showsWholeScreen();
    if (repaint) {
        // The terminal's size may be new: the view is placed afresh, and the
        // shadow takes its size.
        view_ = placeView(display, view_);
        shadow_.assign(static_cast<std::size_t>(view_.rows * view_.columns), Cell{});
        // The first refresh sets the mode: the terminal is cleared. After a resize
        // the terminal may have reflowed or cut what it showed: clear and draw
        // everything again. Either way the blank shadow makes the events moot,
        // except the bell.
        appendTakeOver(out, TakeOver::erasing);
        beyondBlank_ = true;
        started_ = true;
        givenBack_ = false;
        repaintPending_ = false;
        for (const DisplayEvent& event : display.events())
            if (event.kind == DisplayEvent::Kind::bell) out += '\a';
    } else {
        if (givenBack_) {
            // The shell may have drawn anywhere meanwhile.
            appendTakeOver(out, TakeOver::keeping);
            beyondBlank_ = false;
            givenBack_ = false;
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
    // The cursor stays where it is.
    appendAttribute(out, kDefaultAttribute);
    out += kEraseDisplay;
    std::fill(shadow_.begin(), shadow_.end(), Cell{});
    beyondBlank_ = true;
    compareAll_ = true;  // the rows outside the blank (row H) are erased too
}

void TerminalRenderer::appendCells(std::string& out, const Display& display) {
    appendCellRows(out, 1, view_.rows, display, 0);
}

void TerminalRenderer::appendCellRows(std::string& out, int firstRow, int lastRow,
                                      const Display& display, int sourceOffset) {
    if (!compareAll_) {
        // The whole screen shown: terminal row r shows screen row r, and only
        // the rows with changes can differ.
        firstRow = std::max(firstRow, display.firstChangedRow() + sourceOffset);
        lastRow = std::min(lastRow, display.lastChangedRow() + sourceOffset);
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        const int source = screenRow(row) - sourceOffset;
        int first = 1;
        int last = view_.columns;
        if (!compareAll_) {
            const ChangedColumns changed = display.changedColumns(source);
            if (changed.none()) continue;
            first = std::max(changed.first, 1);
            last = std::min(changed.last, view_.columns);
        }
        // A row of the view's columns lies in the cell memory as one piece.
        appendRow(out, row, &display.cell(source, view_.left), first, last);
    }
}

bool TerminalRenderer::edgeIsBlank() const {
    // Cells that come in at the terminal's right edge (a delete of characters,
    // an erase to the end of the row) are blank in the default colours: at the
    // view's own edge, or beyond it when nothing was ever drawn there.
    return view_.columns == terminal_.columns || beyondBlank_;
}

void TerminalRenderer::appendRow(std::string& out, int row, const Cell* wanted, int firstChanged,
                                 int lastChanged) {
    const int columns = view_.columns;
    const auto at = [wanted](int column) -> const Cell& {
        return wanted[static_cast<std::size_t>(column - 1)];
    };
    int first = firstChanged;
    while (first <= lastChanged && at(first) == shadow(row, first)) ++first;
    if (first > lastChanged) return;
    int last = lastChanged;
    while (at(last) == shadow(row, last)) --last;
    // The shift may start at the first cell that differs, or where the
    // terminal's cursor stands (the place of the edit) or just before it: in a
    // run of equal characters the first cell that differs lies far to its right.
    int starts[3] = {first, 0, 0};
    int startCount = 1;
    if (cursorKnown_ && cursorRow_ == row) {
        for (const int start : {cursorColumn_, cursorColumn_ - 1})
            if (start >= 1 && start < first) starts[startCount++] = start;
    }
    const int earliest = *std::min_element(starts, starts + startCount);
    // Only what the terminal shows can be moved: a row it shows blank there
    // (a repaint, a row that scrolled in) is simply drawn.
    bool shown = false;
    for (int column = earliest; column <= last && !shown; ++column)
        shown = shadow(row, column) != Cell{};
    if (!shown || last - earliest + 1 < kShortestShiftedRun || !edgeIsBlank()) {
        appendRowCells(out, row, wanted, first, last);
        return;
    }

    // The row may have moved sideways from `first` on (characters inserted or
    // deleted there, a window that moved): the terminal moves what it shows
    // with an insert or delete of characters, and only the cells that are then
    // still wrong are drawn. Each way is tried on the state as it stands; the
    // shortest wins, drawing the row plainly when nothing is shorter.
    const RowState before = saveRow(row);
    const auto shownBefore = [&before](int column) -> const Cell& {
        return before.cells[static_cast<std::size_t>(column - 1)];
    };
    std::string best;
    appendRowCells(best, row, wanted, first, last);
    RowState bestState = saveRow(row);
    for (int s = 0; s < startCount; ++s) {
        const int start = starts[s];
        for (const Shift shift : {Shift::remove, Shift::insert}) {
            int tried = 0;
            for (int count = 1; count <= columns - start && tried < kShiftsTried; ++count) {
                // The cells that would land at `start` and after must be the wanted ones.
                bool lands = true;
                for (int i = 0; i < 3 && lands; ++i) {
                    const int to = shift == Shift::remove ? start + i : start + count + i;
                    const int from = shift == Shift::remove ? start + count + i : start + i;
                    if (to > columns) break;
                    lands = from <= columns && at(to) == shownBefore(from);
                }
                if (!lands) continue;
                if (shift == Shift::insert && view_.columns < terminal_.columns) {
                    // What the insert pushes past the view must stay invisible.
                    for (int column = columns - count + 1; column <= columns && lands; ++column)
                        lands = shownBefore(column) == Cell{};
                    if (!lands) continue;
                }
                ++tried;
                restoreRow(row, before);
                std::string trial;
                appendShift(trial, row, start, shift, count);
                appendRowCells(trial, row, wanted, start, columns);
                if (trial.size() < best.size()) {
                    best = std::move(trial);
                    bestState = saveRow(row);
                }
            }
        }
    }
    restoreRow(row, bestState);
    out += best;
}

void TerminalRenderer::appendShift(std::string& out, int row, int column, Shift shift, int count) {
    appendMove(out, row, column);
    // The characters that come in are blanks in the current colours.
    appendAttribute(out, kDefaultAttribute);
    out += kCsi;
    if (count != 1) appendNumber(out, count);
    out += shift == Shift::insert ? '@' : 'P';
    const int columns = view_.columns;
    if (shift == Shift::insert) {
        for (int at = columns; at >= column; --at)
            shadow(row, at) = at - count >= column ? shadow(row, at - count) : Cell{};
    } else {
        for (int at = column; at <= columns; ++at)
            shadow(row, at) = at + count <= columns ? shadow(row, at + count) : Cell{};
    }
}

void TerminalRenderer::appendRowCells(std::string& out, int row, const Cell* wanted, int from,
                                      int to) {
    const int columns = view_.columns;
    const auto at = [wanted](int column) -> const Cell& {
        return wanted[static_cast<std::size_t>(column - 1)];
    };
    // From blankFrom on the row is to be blank: one erase to its end does it.
    // Looked for at the first cell to be blanked (0 until then).
    int blankFrom = 0;
    for (int column = from; column <= to; ++column) {
        Cell& shown = shadow(row, column);
        if (at(column) == shown) continue;
        if (blankFrom == 0 && at(column) == Cell{}) {
            blankFrom = columns + 1;
            while (blankFrom > from && at(blankFrom - 1) == Cell{}) --blankFrom;
        }
        if (blankFrom != 0 && column >= blankFrom && edgeIsBlank()) {
            int lastChanged = columns;
            while (shadow(row, lastChanged) == Cell{}) --lastChanged;
            if (lastChanged - column + 1 > static_cast<int>(kEraseRow.size())) {
                appendMove(out, row, column);
                appendAttribute(out, kDefaultAttribute);
                out += kEraseRow;
                for (int blank = column; blank <= columns; ++blank) shadow(row, blank) = Cell{};
                return;
            }
        }
        appendMove(out, row, column);
        appendAttribute(out, at(column).attribute);
        appendGlyph(out, at(column).character);
        shown = at(column);
        // With autowrap off the terminal's cursor stays in the last column
        // after a glyph there; only its row is then worth trusting.
        if (column >= terminal_.columns) {
            cursorKnown_ = false;
            cursorRowKnown_ = true;
        } else {
            cursorColumn_ = column + 1;
        }
    }
}

TerminalRenderer::RowState TerminalRenderer::saveRow(int row) const {
    RowState state;
    state.cells.assign(&shadow(row, 1), &shadow(row, 1) + view_.columns);
    state.cursorKnown = cursorKnown_;
    state.cursorRowKnown = cursorRowKnown_;
    state.cursorRow = cursorRow_;
    state.cursorColumn = cursorColumn_;
    state.attributeKnown = attributeKnown_;
    state.attribute = attribute_;
    return state;
}

void TerminalRenderer::restoreRow(int row, const RowState& state) {
    std::copy(state.cells.begin(), state.cells.end(), &shadow(row, 1));
    cursorKnown_ = state.cursorKnown;
    cursorRowKnown_ = state.cursorRowKnown;
    cursorRow_ = state.cursorRow;
    cursorColumn_ = state.cursorColumn;
    attributeKnown_ = state.attributeKnown;
    attribute_ = state.attribute;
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
    if (setsShapes() && shape != shape_) {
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
    // The cheapest way there, as the cursor stands: the cursor position always
    // works; with the row known, a move up or down (a line feed only where it
    // cannot scroll, and with a carriage return unless the cursor is in column
    // 1 already, since a terminal in its ordinary output mode adds one), then
    // one along the row.
    std::string best = cursorPosition(row, column);
    if (cursorKnown_ || cursorRowKnown_) {
        const auto consider = [&](std::string vertical, Column known, int from) {
            vertical += rowMove(row, known, from, column);
            if (vertical.size() < best.size()) best = std::move(vertical);
        };
        if (row == cursorRow_) {
            consider("", cursorKnown_ ? Column::known : Column::unknown, cursorColumn_);
        } else {
            // A few rows down by line feeds, none of them at the bottom margin.
            const int down = row - cursorRow_;
            bool byLineFeeds = down >= 1 && down <= kMostLineFeeds;
            for (int at = cursorRow_; at < row && byLineFeeds; ++at)
                byLineFeeds = lineFeedMovesDown(at);
            if (byLineFeeds) {
                std::string lineFeeds(cursorKnown_ && cursorColumn_ == 1 ? "" : "\r");
                lineFeeds.append(static_cast<std::size_t>(down), '\n');
                consider(std::move(lineFeeds), Column::known, 1);
            }
            if (rowMoveStaysInRegion(cursorRow_, row)) {
                std::string vertical(kCsi);
                const int count = row > cursorRow_ ? row - cursorRow_ : cursorRow_ - row;
                if (count != 1) appendNumber(vertical, count);
                vertical += row < cursorRow_ ? 'A' : 'B';
                consider(std::move(vertical), cursorKnown_ ? Column::known : Column::unknown,
                         cursorColumn_);
            }
        }
    }
    out += best;
    cursorKnown_ = true;
    cursorRowKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
}

std::string TerminalRenderer::cursorPosition(int row, int column) {
    std::string bytes(kCsi);
    if (row != 1 || column != 1) appendNumber(bytes, row);
    if (column != 1) {
        bytes += ';';
        appendNumber(bytes, column);
    }
    bytes += 'H';
    return bytes;
}

std::string TerminalRenderer::rowMove(int row, Column column, int from, int to) const {
    const bool columnKnown = column == Column::known;
    if (columnKnown && from == to) return {};
    if (to == 1) return "\r";
    // The column set outright, or from column 1 after a carriage return.
    std::string best(kCsi);
    appendNumber(best, to);
    best += 'G';
    const auto consider = [&best](std::string bytes) {
        if (bytes.size() < best.size()) best = std::move(bytes);
    };
    std::string viaReturn = "\r";
    viaReturn += forwardMove(row, 1, to);
    consider(std::move(viaReturn));
    if (!columnKnown) return best;
    if (to > from) {
        consider(forwardMove(row, from, to));
    } else {
        const int count = from - to;
        consider(std::string(static_cast<std::size_t>(count), '\b'));
        std::string back(kCsi);
        if (count != 1) appendNumber(back, count);
        back += 'D';
        consider(std::move(back));
    }
    return best;
}

std::string TerminalRenderer::forwardMove(int row, int from, int to) const {
    std::string forward(kCsi);
    if (to - from != 1) appendNumber(forward, to - from);
    forward += 'C';
    // A short gap of cells that the terminal already shows is sent again
    // rather than jumped over, when their colours are the current ones.
    if (to - from > kLongestGapSentAgain || !attributeKnown_) return forward;
    std::string again;
    for (int at = from; at < to; ++at) {
        if (shadow(row, at).attribute != attribute_) return forward;
        appendGlyph(again, shadow(row, at).character);
    }
    return again.size() < forward.size() ? again : forward;
}

bool TerminalRenderer::lineFeedMovesDown(int row) const {
    const int bottomMargin = regionTop_ != 0 ? regionBottom_ : terminal_.rows;
    return row != bottomMargin && row < terminal_.rows;
}

bool TerminalRenderer::rowMoveStaysInRegion(int from, int to) const {
    // A move up or down stops at a margin it meets.
    if (regionTop_ == 0) return true;
    const auto inside = [this](int row) { return row >= regionTop_ && row <= regionBottom_; };
    if (inside(from) != inside(to)) return false;
    return inside(from) || (from < regionTop_) == (to < regionTop_);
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

void TerminalRenderer::appendGiveBack(std::string& out, const Display& display) {
    if (regionTop_ != 0) {
        out += kResetRegion;
        regionTop_ = regionBottom_ = 0;
        forgetCursor();
    }
    appendAttribute(out, kDefaultAttribute);
    out += kAutowrapOn;
    // The keypad's normal mode, unless the take-over set it already.
    if (!keyboardTaken_ || keyboard_.keypad != KeypadMode::numeric) out += kKeypadNumeric;
    // The shell's prompt comes where the display's cursor record is shown.
    const int row = cursorRowShown(display);
    if (display.recordColumn() > screenColumns_) {
        // The pending wrap: the prompt goes on the next row (scrolling the
        // terminal when that is its last).
        appendMove(out, row, 1);
        out += "\r\n";
        forgetCursor();
    } else {
        appendMove(out, row, cursorColumnShown(display));
    }
    out += shapeGivenBack();
    shapeChanged_ = false;
    shape_ = Shape::unknown;
    if (!cursorShownKnown_ || !cursorShown_) out += kShowCursor;
    cursorShownKnown_ = true;
    cursorShown_ = true;
}

}  // namespace velmor
