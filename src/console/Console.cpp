#include "console/Console.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/LineEditor.h"
#include "runend/Messages.h"
#include "runend/RunEnd.h"

namespace velmor {
namespace {

// The events (bells, scrolls) a screen over a file of answers may hold undrawn
// when the file's next block is read; more are drawn first. Far more than a
// run of typical answers makes, so that such a run is drawn once, at its end.
constexpr std::size_t kMostEventsUndrawnAtAFileBlock = 1024;

}  // namespace

Console::Console(Machine& machine, TextStore& store) : machine_(machine), store_(store) {}

void Console::recordDisplayState() {
    Display& display = machine_.display;
    state_.columns = static_cast<std::uint8_t>(display.columns());
    state_.rows = static_cast<std::uint8_t>(display.rows());
    state_.windowTop = 1;
    state_.windowBottom = static_cast<std::uint8_t>(state_.rows - 1);
    state_.startCursorShape = display.cursorShape();
    // The terminal's mode is always set at the first console operation: its
    // contents are unknown to the system, so the screen starts blank and the
    // cursor at the top left.
    state_.modeMustBeSet = true;
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
}

void Console::setRedirection(Redirection redirection) {
    state_.inputRedirected = redirection.input;
    state_.outputRedirected = redirection.output;
    state_.answersEchoed = redirection.answersEchoed;
}

void Console::ensureInitialised() {
    if (state_.initialised) return;
    state_.initialised = true;
    Display& display = machine_.display;
    if (state_.modeMustBeSet) display.scrollUp(1, state_.rows, 0, state_.fillAttribute);
    display.setCursorVisibility(CursorVisibility::hidden);
}

void Console::clearScreen() {
    ensureInitialised();
    machine_.display.scrollUp(state_.windowTop, state_.windowBottom, 0, state_.fillAttribute);
    drawKeyLine();
    state_.cursorRow = state_.windowTop;
    state_.cursorColumn = 1;
    machine_.display.setCursorRecord(state_.cursorRow, 1);
}

void Console::writeChar(std::uint8_t character) {
    ensureInitialised();
    if (character == '\r') {
        lineEnd();
        return;
    }
    if (state_.cursorColumn > state_.columns) lineEnd();
    machine_.display.cell(state_.cursorRow, state_.cursorColumn) =
        Cell{character, state_.textAttribute};
    ++state_.cursorColumn;
    machine_.display.setCursorRecord(state_.cursorRow, state_.cursorColumn);
}

void Console::lineEnd() {
    ensureInitialised();
    state_.cursorColumn = 1;
    if (state_.cursorRow >= state_.rows) state_.cursorRow = state_.windowBottom;
    if (state_.cursorRow == state_.windowBottom) {
        machine_.display.scrollUp(state_.windowTop, state_.windowBottom, 1, state_.fillAttribute);
        ++scrolls_;
    } else {
        ++state_.cursorRow;
    }
}

void Console::stepCursorBack() {
    if (state_.cursorColumn > 1) {
        --state_.cursorColumn;
    } else if (state_.cursorRow > 1) {
        --state_.cursorRow;
        state_.cursorColumn = state_.columns;
    }
}

void Console::showCursor(TypingMode mode) {
    Display& display = machine_.display;
    display.setCursorRecord(state_.cursorRow, std::min(state_.cursorColumn, state_.columns));
    display.setCursorShape(mode == TypingMode::insert ? state_.insertCursorShape
                                                      : state_.normalCursorShape);
    display.setCursorVisibility(CursorVisibility::shown);
}

void Console::hideCursor() { machine_.display.setCursorVisibility(CursorVisibility::hidden); }

void Console::beep() { directOutput(7); }

void Console::beeps(std::size_t count) {
    // A full line refuses a long answer's rest with a bell for every 16
    // bytes: a line of ten thousand takes its bells in one piece.
    static constexpr std::array<char, 1024> kBells = [] {
        std::array<char, 1024> bells{};
        bells.fill('\a');
        return bells;
    }();
    for (; count > 0; count -= std::min(count, kBells.size()))
        directOutput(std::string_view(kBells.data(), std::min(count, kBells.size())));
}

void Console::drawKeyLine() {
    Display& display = machine_.display;
    const int row = state_.rows;
    display.writeRepeated(row, 1, ' ', state_.fillAttribute, state_.columns);
    if (!state_.keyLineShown) return;
    // W / 8 fields of 8 columns: the key's number, its text cut or padded to
    // fill the field, and one blank.
    for (int key = 1; key <= state_.columns / 8; ++key) {
        std::string field = std::to_string(key);
        const std::size_t textWidth = 8 - 1 - field.size();
        std::string text(state_.softKeyTexts[static_cast<std::size_t>(key - 1)].bytes());
        text.resize(textWidth, ' ');
        field += text;
        field += ' ';
        const int column = (key - 1) * 8 + 1;
        for (std::size_t i = 0; i < field.size(); ++i)
            display.cell(row, column + static_cast<int>(i)) =
                Cell{static_cast<std::uint8_t>(field[i]), state_.textAttribute};
    }
}

void Console::toggleKeyLine() {
    state_.keyLineShown = !state_.keyLineShown;
    drawKeyLine();
}

void Console::directOutput(std::uint8_t byte) {
    if (state_.outputRedirected) {
        machine_.streams.writeOutput(std::string_view(reinterpret_cast<const char*>(&byte), 1));
        return;
    }
    machine_.display.teletype(byte);
    if (byte == '\n') {
        state_.cursorColumn = 1;
        if (state_.cursorRow < state_.windowBottom) ++state_.cursorRow;
    }
}

void Console::directOutput(std::string_view bytes) {
    if (state_.outputRedirected) {
        machine_.streams.writeOutput(bytes);
        return;
    }
    for (char byte : bytes) directOutput(static_cast<std::uint8_t>(byte));
}

void Console::beforeWait() {
    // The screen first: a transcript that fails raises its report, which may go
    // to standard error on the same terminal, and a screen drawn after it would
    // clear it away.
    machine_.display.refresh();
    flushRedirected();
}

void Console::flushRedirected() {
    StandardStreams& streams = machine_.streams;
    streams.flushOutput();
    const OutputFault fault = streams.outputFault();
    if (fault == OutputFault::none || outputFaultRaised_) return;
    outputFaultRaised_ = true;
    raiseError(fault == OutputFault::diskFull ? error::diskFull : error::deviceIoError);
}

void Console::writeScreenText(std::string_view text) {
    // Nothing stored: the display's cursor record stays where the last stored
    // character left it (the fatal report and "*Break*" are written from there).
    if (text.empty()) return;
    const bool fits =
        state_.cursorColumn + text.size() <= static_cast<std::size_t>(state_.columns) + 1;
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<std::uint8_t>(c) < 32; });
    if (fits && plain) {
        // The whole text in one pass; the result is the same as one character
        // at a time.
        Display& display = machine_.display;
        for (char c : text)
            display.cell(state_.cursorRow, state_.cursorColumn++) =
                Cell{static_cast<std::uint8_t>(c), state_.textAttribute};
        display.setCursorRecord(state_.cursorRow, state_.cursorColumn);
        return;
    }
    for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void Console::writeRedirected(std::string_view text) {
    machine_.streams.writeOutput(text);
    state_.redirectColumn = static_cast<std::uint16_t>(
        std::min<std::size_t>(state_.redirectColumn + text.size(), 0xFFFF));
}

void Console::writeText(std::string_view text) {
    ensureInitialised();
    if (state_.outputRedirected) {
        writeRedirected(text);
    } else {
        writeScreenText(text);
    }
}

void Console::outputLineEnd() {
    ensureInitialised();
    if (state_.outputRedirected) {
        machine_.streams.writeOutput("\r\n");
        state_.redirectColumn = 1;
    } else {
        lineEnd();
    }
}

bool Console::fits(std::size_t length) const {
    // A text longer than what is left of a row that is not empty starts on a
    // row of its own. A redirected output counts its own columns.
    const int column = state_.outputRedirected ? state_.redirectColumn : state_.cursorColumn;
    return column == 1 || static_cast<int>(length) <= state_.columns - column + 1;
}

int Console::readRedirectedByte() {
    // Whoever reads the answers may be waiting for the questions, and whoever types
    // them into a pipe for the screen; a file never makes the read wait, so the
    // screen over it is shown at the run's next wait or end. Until then it keeps
    // every bell and scroll undrawn, which grows with the file: before a block of
    // the file is read it is shown once it holds many, so that what it holds stays
    // what a block brings.
    StandardStreams& streams = machine_.streams;
    if (streams.inputMayWait()) {
        beforeWait();
    } else if (machine_.display.events().size() >= kMostEventsUndrawnAtAFileBlock &&
               streams.fileBlockDue()) {
        machine_.display.refresh();
    }
    for (;;) {
        const int byte = streams.readInputByte();
        if (byte < 0) return byte;
        const bool afterCarriageReturn = state_.lastInputLineEnd == LastLineEnd::carriageReturn;
        state_.lastInputLineEnd = byte == '\r' ? LastLineEnd::carriageReturn : LastLineEnd::other;
        if (byte == '\n' && afterCarriageReturn) continue;
        return byte == '\n' ? '\r' : byte;
    }
}

void Console::takeRedirectedInput(std::size_t count) {
    if (count == 0) return;
    machine_.streams.takeInput(count);
    state_.lastInputLineEnd = LastLineEnd::other;
}

void Console::recordCursor() {
    machine_.display.setCursorRecord(state_.cursorRow, state_.cursorColumn);
}

void Console::placeCursor(std::uint8_t row, std::uint8_t column) {
    state_.cursorRow = row;
    state_.cursorColumn = column;
}

void Console::giveBackDisplay(AfterBreak afterBreak) {
    Display& display = machine_.display;
    if (!state_.outputRedirected) {
        const bool recordAhead = display.recordRow() > state_.cursorRow ||
                                 (display.recordRow() == state_.cursorRow &&
                                  display.recordColumn() > state_.cursorColumn);
        if (display.recordRow() > state_.cursorRow) {
            // Direct console output went further down than the console's cursor
            // followed it ("*Break*" after a long answer wraps at the last
            // column; at the bottom row a line end scrolls the whole screen):
            // the cursor is given back where that output ends, not on it.
            state_.cursorRow = static_cast<std::uint8_t>(display.recordRow());
            state_.cursorColumn = static_cast<std::uint8_t>(display.recordColumn());
        }
        if (afterBreak == AfterBreak::lineEnd && recordAhead) {
            // "*Break*" stands after the typed text and no prompt follows: a line
            // end after it (scrolling the text window at its foot, never onto the
            // function-key row), so that what the shell prints next has a row of
            // its own instead of overwriting it.
            lineEnd();
        }
    }
    display.setCursorRecord(state_.cursorRow, std::min(state_.cursorColumn, state_.columns));
    display.setCursorShape(state_.startCursorShape);
    display.setCursorVisibility(CursorVisibility::shown);
}

TextValue Console::ask(const TextValue& prompt) {
    ensureInitialised();
    for (;;) {
        writeText(prompt.bytes());
        writeText("? ");
        const std::string line = editLine(*this);
        // The answer's line end: on a redirected output it is written there and
        // the screen, where the answer was echoed, gets its own. Where the
        // terminal's echo showed it, the output is at the start of a line already.
        if (state_.answersEchoed) {
            state_.redirectColumn = 1;
        } else {
            outputLineEnd();
        }
        if (state_.outputRedirected) lineEnd();

        const FieldAnswer field = applyFieldRules(line);
        if (!field.accepted) {
            outputLineEnd();
            writeText(message::text<message::redoFromStart>());
            outputLineEnd();
            continue;
        }
        // The intercept: a failure while the answer is stored is shown, and the
        // question asked again.
        try {
            return store_.store(field.answer);
        } catch (const RunEnding& ending) {
            if (ending.kind != RunEnding::Kind::fatal) throw;
            outputLineEnd();
            writeText(errorText(ending.code).value_or(std::string_view()));
            outputLineEnd();
            writeText(message::text<message::redoFromStart>());
            outputLineEnd();
        }
    }
}

FieldAnswer applyFieldRules(std::string_view line) {
    auto isLeadingBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t at = 0;
    while (at < line.size() && isLeadingBlank(line[at])) ++at;
    if (at == line.size()) return {true, {}};

    if (line[at] == '"') {
        const std::size_t open = at + 1;
        const std::size_t close = line.find('"', open);
        if (close == std::string_view::npos) return {true, line.substr(open)};
        std::size_t after = close + 1;
        while (after < line.size() && isLeadingBlank(line[after])) ++after;
        return {after == line.size(), line.substr(open, close - open)};
    }

    const std::size_t comma = line.find(',', at);
    std::string_view answer =
        line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
    while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
    return {comma == std::string_view::npos, answer};
}

}  // namespace velmor
