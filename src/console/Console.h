#pragma once
// The console: the screen model (a text window above the reserved bottom row, the
// console's own cursor with its deferred wrap, scrolling of the window alone),
// the print operation, asking for an answer, and the character primitives the
// line editor echoes with. Standard input and output that are not the console
// are served here too.
#include <array>
#include <cstdint>
#include <string_view>

#include "pagefile/FileTable.h"
#include "platform/Machine.h"
#include "text/Text.h"

namespace velmor {

struct ConsoleState {
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    std::uint8_t windowTop = 1;
    std::uint8_t windowBottom = 24;
    std::uint8_t cursorRow = 1;
    std::uint8_t cursorColumn = 1;  // columns + 1: the pending wrap
    std::uint8_t textAttribute = 7;
    std::uint8_t fillAttribute = 7;
    bool cursorVisible = false;
    CursorShape normalCursorShape{7, 7};
    CursorShape insertCursorShape{4, 7};
    CursorShape startCursorShape{7, 7};  // given back at the end of the run
    bool keyLineShown = false;
    std::array<TextValue, 12> softKeyTexts;  // all empty in this system
    bool inputRedirected = false;
    bool outputRedirected = false;
    std::uint16_t redirectColumn = 1;
    bool initialised = false;
    bool scrollPending = false;
    bool modeMustBeSet = false;
    // A redirected standard input's last byte was CR: an LF right after it
    // belongs to the same line end.
    bool lastInputWasCarriageReturn = false;
};

class Console {
public:
    Console(Machine& machine, FileTable& files, TextStore& store);

    // Start-up: records the display state, once, before the dialogue runs.
    void recordDisplayState();
    // Start-up: whether standard input and output are the console.
    void setRedirection(bool inputRedirected, bool outputRedirected);

    // The operations of the page dialogue.
    void clearScreen();
    // The print operation: the text and a line end to the destination, which is
    // the screen unless selectChannel chose a file for this one print.
    void printLine(TextValue text);
    // Answer input for one text field: the prompt, "?" and a blank, the typed
    // line, a line end, the field rules and "Redo from start" until the line is
    // accepted.
    TextValue ask(const TextValue& prompt);

    // The primitives of the line editor (they always act on the screen).
    void writeChar(std::uint8_t character);
    void lineEnd();
    void stepCursorBack();
    void showCursor(bool insertMode);
    void hideCursor();
    void beep();
    void drawKeyLine();
    void toggleKeyLine();

    // The system's direct console output: to standard output when it is
    // redirected, else teletype output at the display's cursor record. A line
    // feed on the screen also takes the console's cursor to the next row.
    void directOutput(std::uint8_t byte);
    void directOutput(std::string_view bytes);

    // About to wait for input: the screen is shown, buffered output written.
    void beforeWait();

    // Writes program output (a prompt, a message) at the cursor: on the screen,
    // or to standard output when it is redirected.
    void writeText(std::string_view text);
    // A line end of program output: on the screen, or CR LF to standard output.
    void outputLineEnd();

    // Bytes of program output to a redirected standard output, counting columns
    // (the line editor writes an answer typed at the keyboard here at Enter).
    void writeRedirected(std::string_view text);

    // Scrolls of the text window so far (the line editor follows its rows by it).
    unsigned long scrollCount() const { return scrolls_; }

    ConsoleState& state() { return state_; }
    const ConsoleState& state() const { return state_; }
    Machine& machine() { return machine_; }

private:
    void ensureInitialised();
    void writeScreenText(std::string_view text);

    Machine& machine_;
    FileTable& files_;
    TextStore& store_;
    ConsoleState state_;
    unsigned long scrolls_ = 0;
};

// The field rules for one text field. `accepted` is false when the line breaks
// them (it holds a second field, or text after a closing quote).
struct FieldAnswer {
    bool accepted = true;
    std::string_view answer;  // a part of the line
};
FieldAnswer applyFieldRules(std::string_view line);

}  // namespace velmor
