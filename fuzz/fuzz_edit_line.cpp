// Whole answers typed into the line editor from arbitrary bytes, on the in-memory
// display: as keyboard keys, as the keys the terminal's key decoder makes of the
// bytes, and as a redirected standard input (with the output to the screen and
// redirected). Each run reads answers, one after the other, until the keys or
// the input run out.
// Properties, checked before every key and after every answer:
//  - nothing crashes;
//  - from a redirected standard input, the answers, the screen, the cursors,
//    the events of the display and standard output are the same whether the
//    line editor takes runs of typed bytes from what is read ahead or reads
//    every byte by itself;
//  - the console's cursor stays on the screen (row 1 to rows, column 1 to
//    columns + 1), and so does the display's cursor record;
//  - an answer holds at most 255 bytes, each of them a character typed for it
//    or a blank (Tab and Right at the end type blanks);
//  - when the answer was echoed, the screen holds it from where it started, and
//    nothing but blanks after it to the foot of the text window.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PropertyCheck.h"
#include "console/Console.h"
#include "console/LineEditor.h"
#include "platform/Display.h"
#include "platform/Machine.h"
#include "runend/RunEnd.h"
#include "support/ConsoleRig.h"
#include "support/FakeMachine.h"
#include "terminal/KeyDecoder.h"
#include "text/Text.h"

namespace {

using namespace velmor;
using velmor::testing::FakeSystem;
using velmor::testing::MemoryStreams;
using velmor::testing::NoDisk;
using velmor::testing::ScriptedKeyboard;

// Checks the cursors whenever the editor is about to take a key.
struct Watch {
    const Console* console = nullptr;
    const Display* display = nullptr;
    // Where the answer in progress started: set at its first key.
    bool started = false;
    long startIndex = 0;
    unsigned long startScrolls = 0;

    void check() const {
        if (console == nullptr) return;
        const ConsoleState& state = console->state();
        CHECK(state.cursorRow >= 1 && state.cursorRow <= state.rows);
        CHECK(state.cursorColumn >= 1 && state.cursorColumn <= state.columns + 1);
        CHECK(display->recordRow() >= 1 && display->recordRow() <= display->rows());
        CHECK(display->recordColumn() >= 1 && display->recordColumn() <= display->columns() + 1);
    }
    void keyAsked() {
        check();
        if (started || console == nullptr) return;
        started = true;
        const ConsoleState& state = console->state();
        startIndex =
            static_cast<long>(state.cursorRow - 1) * state.columns + (state.cursorColumn - 1);
        startScrolls = console->scrollCount();
    }
};

class WatchedKeyboard final : public ScriptedKeyboard {
public:
    explicit WatchedKeyboard(Watch& watch) : watch_(watch) {}
    bool keyWaiting() override {
        watch_.keyAsked();
        return ScriptedKeyboard::keyWaiting();
    }
    PcKey readKey() override {
        watch_.keyAsked();
        return ScriptedKeyboard::readKey();
    }

private:
    Watch& watch_;
};

class WatchedStreams final : public MemoryStreams {
public:
    explicit WatchedStreams(Watch& watch) : watch_(watch) {}
    int readInputByte() override {
        watch_.keyAsked();
        return MemoryStreams::readInputByte();
    }

private:
    Watch& watch_;
};

struct Rig {
    Rig(int rows, int columns) : display(rows, columns) {
        console.recordDisplayState();
        watch.console = &console;
        watch.display = &display;
    }
    Watch watch;
    Display display;
    WatchedKeyboard keyboard{watch};
    WatchedStreams streams{watch};
    NoDisk disk;
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{60000};
    Console console{machine, store};
};

// The keys a byte stands for on the keyboard path. Most bytes are the key of
// that character; a few take the next bytes to make any character and scan
// code, an extended key, a run of one character or a pause between keys.
constexpr std::uint8_t kEditingScans[] = {75,  77, 71, 79,  82,  83, 115, 116,
                                          117, 72, 80, 119, 118, 59, 133, 73};

std::vector<PcKey> scriptKeys(ScriptedKeyboard& keyboard, std::string_view bytes) {
    std::vector<PcKey> keys;
    auto add = [&](std::uint8_t character, std::uint8_t scanCode) {
        keyboard.key(character, scanCode);
        keys.push_back({character, scanCode});
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        auto next = [&]() -> std::uint8_t {
            return i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[++i]) : 0;
        };
        if (byte == 0) {
            add(0, 3);  // the NUL key (Ctrl+2); (0, 0) would be Ctrl+Break
        } else if (byte < 0xE0) {
            add(byte, 0);
        } else if (byte >= 0xF0) {
            add(0, kEditingScans[byte - 0xF0]);
        } else {
            switch (byte) {
            case 0xE0: add(0, next()); break;
            case 0xE1: add(224, next()); break;
            case 0xE2: {
                const std::uint8_t scan = next();
                add(next(), scan);
                break;
            }
            case 0xE3: add(next(), 0); break;
            case 0xE4: {
                const std::uint8_t count = next();
                const std::uint8_t character = next();
                for (int n = 0; n < count; ++n) add(character == 0 ? 'x' : character, 0);
                break;
            }
            case 0xE5: keyboard.pause(); break;
            default: add(byte, 0); break;
            }
        }
    }
    return keys;
}

// Whether the line could have come from these characters (and blanks).
void checkBytes(const std::string& line, const std::vector<bool>& typed) {
    CHECK(line.size() <= AnswerLine::kMaxLength);
    for (char c : line) CHECK(c == ' ' || typed[static_cast<std::uint8_t>(c)]);
}

void checkEcho(const Rig& rig, const std::string& line) {
    const ConsoleState& state = rig.console.state();
    const long shift =
        static_cast<long>(rig.console.scrollCount() - rig.watch.startScrolls) * state.columns;
    const long windowEnd = static_cast<long>(state.windowBottom) * state.columns;
    for (long index = rig.watch.startIndex - shift; index < windowEnd; ++index) {
        const long offset = index - (rig.watch.startIndex - shift);
        if (index < 0) continue;  // scrolled away
        const auto row = static_cast<int>(index / state.columns) + 1;
        const auto column = static_cast<int>(index % state.columns) + 1;
        const std::uint8_t expected =
            offset < static_cast<long>(line.size())
                ? static_cast<std::uint8_t>(line[static_cast<std::size_t>(offset)])
                : ' ';
        CHECK(rig.display.cell(row, column).character == expected);
    }
}

// Reads answers until the run ends (keys or input exhausted, Ctrl+C); returns
// them, and how the run ended.
std::vector<std::string> readAnswers(Rig& rig, const std::string& prompt,
                                     const std::vector<bool>& typed) {
    std::vector<std::string> answers;
    const bool echo =
        !(rig.console.state().inputRedirected && rig.console.state().outputRedirected);
    for (int answer = 0; answer < 64; ++answer) {
        rig.console.writeText(prompt);
        rig.console.writeText("? ");
        rig.watch.started = false;
        std::string line;
        try {
            line = editLine(rig.console);
        } catch (const RunEnding& ending) {
            CHECK(ending.kind == RunEnding::Kind::interrupted ||
                  (ending.kind == RunEnding::Kind::fatal &&
                   ending.code == error::inputPastEndOfFile));
            rig.watch.check();
            answers.push_back(ending.kind == RunEnding::Kind::fatal ? "(62)" : "(interrupted)");
            return answers;
        }
        rig.watch.check();
        checkBytes(line, typed);
        answers.push_back(line);
        if (echo && rig.watch.started) checkEcho(rig, line);
        // As answer input ends an answer.
        rig.console.outputLineEnd();
        if (rig.console.state().outputRedirected) rig.console.lineEnd();
        rig.watch.check();
    }
    return answers;
}

// What a run on redirected input leaves behind, to compare the two ways of
// reading it.
struct Leftovers {
    std::vector<std::string> answers;
    std::vector<Cell> cells;
    std::vector<int> cursors;  // the console's and the display's, visibility and shape
    std::vector<DisplayEvent::Kind> events;
    std::string output;
    std::size_t inputTaken = 0;
};

Leftovers leftovers(Rig& rig, std::vector<std::string> answers) {
    Leftovers left;
    left.answers = std::move(answers);
    for (int row = 1; row <= rig.display.rows(); ++row)
        for (int column = 1; column <= rig.display.columns(); ++column)
            left.cells.push_back(rig.display.cell(row, column));
    const ConsoleState& state = rig.console.state();
    left.cursors = {state.cursorRow,
                    state.cursorColumn,
                    rig.display.recordRow(),
                    rig.display.recordColumn(),
                    rig.display.cursorVisible() ? 1 : 0,
                    rig.display.cursorShape().startLine,
                    rig.display.cursorShape().endLine};
    for (const DisplayEvent& event : rig.display.events()) left.events.push_back(event.kind);
    left.output = rig.streams.allOutput();
    left.inputTaken = rig.streams.inputPosition;
    return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the screen, which stream is redirected, and how far
    // down and to the right the first answer starts.
    static constexpr int kRows[] = {25, 43, 50, 25};
    const int rows = kRows[data[0] & 3];
    const int columns = (data[0] & 4) ? 40 : 80;
    const bool outputRedirected = (data[0] & 8) != 0;
    const int linesBefore = data[1] % 60;
    const std::string prompt(data[2] % 200, 'p');
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

    // Keyboard keys: chosen by the bytes, and decoded from them as a terminal's.
    for (const bool decoded : {false, true}) {
        Rig rig(rows, columns);
        rig.streams.outputConsole = !outputRedirected;
        rig.console.setRedirection({false, outputRedirected});
        rig.console.clearScreen();
        for (int i = 0; i < linesBefore; ++i) printTo(rig.console, "line");
        std::vector<PcKey> keys;
        if (decoded) {
            KeyDecoder decoder;
            for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
            decoder.timeout();
            while (const auto key = decoder.next()) {
                CHECK(!(*key == kCtrlBreak));
                rig.keyboard.key(key->character, key->scanCode);
                keys.push_back(*key);
            }
        } else {
            keys = scriptKeys(rig.keyboard, bytes);
        }
        std::vector<bool> typed(256, false);
        for (const PcKey& key : keys) {
            const EditorKey meaning = translateKey(key.character, key.scanCode);
            if (meaning.kind == EditorKey::Kind::character) typed[meaning.value] = true;
        }
        readAnswers(rig, prompt, typed);
    }
    // The same bytes as a redirected standard input, with the output to the
    // screen and redirected; read byte by byte, and in runs from what is read
    // ahead.
    for (const bool redirectedToo : {false, true}) {
        std::vector<Leftovers> ways;
        for (const bool readAhead : {false, true}) {
            Rig rig(rows, columns);
            rig.streams.inputConsole = false;
            rig.streams.outputConsole = !redirectedToo;
            rig.streams.input.assign(bytes);
            rig.streams.offersReadAhead = readAhead;
            rig.console.setRedirection({true, redirectedToo});
            rig.console.clearScreen();
            for (int i = 0; i < linesBefore; ++i) printTo(rig.console, "line");
            std::vector<bool> typed(256, false);
            for (char c : bytes) {
                const EditorKey meaning = translateInputByte(static_cast<std::uint8_t>(c));
                if (meaning.kind == EditorKey::Kind::character) typed[meaning.value] = true;
            }
            ways.push_back(leftovers(rig, readAnswers(rig, prompt, typed)));
        }
        const Leftovers& byKey = ways[0];
        const Leftovers& byRun = ways[1];
        CHECK(byRun.answers == byKey.answers);
        CHECK(byRun.cells == byKey.cells);
        CHECK(byRun.cursors == byKey.cursors);
        CHECK(byRun.events == byKey.events);
        CHECK(byRun.output == byKey.output);
        CHECK(byRun.inputTaken == byKey.inputTaken);
    }
    return 0;
}
