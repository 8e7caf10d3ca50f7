#pragma once
// The console: the screen model (a text window above the reserved bottom row, the
// console's own cursor with its deferred wrap, scrolling of the window alone),
// the screen as a print operation's destination, asking for an answer, and the
// character primitives the line editor echoes with. Standard input and output
// that are not the console are served here too.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/OutputTarget.h"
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
    CursorShape normalCursorShape{7, 7};
    CursorShape insertCursorShape{4, 7};
    CursorShape startCursorShape{7, 7};  // given back at the end of the run
    bool keyLineShown = false;
    std::array<TextValue, 12> softKeyTexts;  // all empty in this system
    bool inputRedirected = false;
    bool outputRedirected = false;
    // The terminal's own echo shows each typed answer and its line end on the
    // redirected output (a terminal that runs the dialogue as lines): neither is
    // written there again.
    bool answersEchoed = false;
    std::uint16_t redirectColumn = 1;
    bool initialised = false;
    bool modeMustBeSet = false;
    // How the last line of a redirected standard input ended: after a CR, an LF
    // that follows belongs to the same line end.
    LastLineEnd lastInputLineEnd = LastLineEnd::other;
};

// Whether standard input and standard output are redirected (not the console).
struct Redirection {
    bool input = false;
    bool output = false;
    bool answersEchoed = false;
};

// Typed characters overwrite the line, or are inserted into it; the cursor's
// shape shows which.
enum class TypingMode : std::uint8_t { overwrite, insert };

// What the end of a run leaves after "*Break*" when no return prompt follows.
enum class AfterBreak : std::uint8_t { nothing, lineEnd };

// The console is the screen as the destination of a print operation (the
// OutputTarget the file table hands screen lines to), and a redirected
// standard output in its place.
class Console final : public OutputTarget {
public:
    Console(Machine& machine, TextStore& store);

    // Start-up: records the display state, once, before the dialogue runs.
    void recordDisplayState();
    // Start-up: whether standard input and output are the console.
    void setRedirection(Redirection redirection);

    // The operations of the page dialogue.
    void clearScreen();
    // Answer input for one text field: the prompt, "?" and a blank, the typed
    // line, a line end, the field rules and "Redo from start" until the line is
    // accepted.
    TextValue ask(const TextValue& prompt);

    // The screen as a print operation's destination: the fit rule against the
    // cells left on the row (the columns of a redirected output), the text at
    // the cursor with line wrap, and a line end.
    bool fits(std::size_t length) const override;
    void putText(std::string_view bytes) override { writeText(bytes); }
    void endLine() override { outputLineEnd(); }

    // The primitives of the line editor (they always act on the screen).
    void writeChar(std::uint8_t character);
    void lineEnd();
    void stepCursorBack();
    void showCursor(TypingMode mode);
    void hideCursor();
    void beep();
    // `count` beeps in a row, as that many beep() would sound them.
    void beeps(std::size_t count);
    void drawKeyLine();
    void toggleKeyLine();

    // The system's direct console output: to standard output when it is
    // redirected, else teletype output at the display's cursor record. A line
    // feed on the screen also takes the console's cursor to the next row.
    void directOutput(std::uint8_t byte);
    void directOutput(std::string_view bytes);

    // About to wait for input: the screen is shown, buffered output written.
    void beforeWait();
    // Buffered output to a redirected standard output written out; a failure there
    // (a full disk, a device that fails) is the error a failed page write gives,
    // raised once: what follows, the report, goes to standard error.
    void flushRedirected();

    // Writes program output (a prompt, a message) at the cursor: on the screen,
    // or to standard output when it is redirected.
    void writeText(std::string_view text);
    // A line end of program output: on the screen, or CR LF to standard output.
    void outputLineEnd();

    // Bytes of program output to a redirected standard output, counting columns
    // (the line editor writes an answer typed at the keyboard here at Enter).
    void writeRedirected(std::string_view text);

    // The next byte of a redirected standard input as the line editor reads it:
    // a line ends at CR, at LF, or at CR LF (counted once), each given as CR;
    // or StandardStreams::kEndOfInput, or kInterrupted.
    int readRedirectedByte();
    // The bytes of a redirected standard input that are read ahead and not yet
    // taken, for the line editor to take a run of typed characters at once; it
    // stops before a line end, which readRedirectedByte() reads. Empty when the
    // next byte needs a read.
    std::span<const std::uint8_t> bufferedRedirectedInput() const {
        return machine_.streams.bufferedInput();
    }
    // Takes the first `count` of them, none of them a line end.
    void takeRedirectedInput(std::size_t count);

    // Where the line editor leaves the console's cursor when Enter ends a line.
    void placeCursor(std::uint8_t row, std::uint8_t column);
    // The display's cursor record, where direct console output lands, put on
    // the console's cursor.
    void recordCursor();

    // The end of the run gives the display back: the console's cursor follows
    // direct console output that went further down than it did, then (with
    // AfterBreak::lineEnd, when direct output stands after the cursor) a line
    // end follows "*Break*" so that the shell's next line does not overwrite
    // it; the hardware cursor is shown there with the shape it had at start-up.
    // Nothing is cleared.
    void giveBackDisplay(AfterBreak afterBreak);

    // Scrolls of the text window so far (the line editor follows its rows by it).
    unsigned long scrollCount() const { return scrolls_; }

    const ConsoleState& state() const { return state_; }
    Machine& machine() { return machine_; }

private:
    void ensureInitialised();
    void writeScreenText(std::string_view text);

    Machine& machine_;
    TextStore& store_;
    ConsoleState state_;
    unsigned long scrolls_ = 0;
    bool outputFaultRaised_ = false;
};

// The field rules for one text field. `accepted` is false when the line breaks
// them (it holds a second field, or text after a closing quote).
struct FieldAnswer {
    bool accepted = true;
    std::string_view answer;  // a part of the line
};
FieldAnswer applyFieldRules(std::string_view line);

}  // namespace velmor
