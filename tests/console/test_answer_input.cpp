// Answer input: the field rules, the question's layout with "Redo from start",
// and standard input and output that are not the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "console/LineEditor.h"
#include "runend/RunEnd.h"
#include "support/AnswerSession.h"
#include "support/ConsoleRig.h"
#include "support/VisibleBytes.h"

namespace velmor::testing {
namespace {

// Runs the field rules on whole lines without a console. A refused line gives no answer to rely
// on, so its answer column is a placeholder that the loop does not compare.
TEST(FieldRules, TakeOneTextField) {
    struct Case {
        const char* label;
        std::string line;
        bool accepted;
        std::string answer;
    };
    // Blanks are not treated alike at both ends: spaces, tabs and line feeds go at the front, but
    // a tab at the end stays. A quote opens a quoted field only as the first character after the
    // blanks, and after the closing quote only blanks may follow.
    const Case kCases[] = {
        // Topic: unquoted answers.
        {"blanks around a word are dropped", "   red   ", true, "red"},
        {"a blank inside stays", "light blue", true, "light blue"},
        {"a comma makes a second field", "red,blue", false, ""},
        {"a comma at the end is a second field too", "red,", false, ""},
        {"a quote after the first character is ordinary", "red\"s", true, "red\"s"},
        {"leading tabs and line feeds are blanks", "\t\n red", true, "red"},
        {"trailing tabs are not removed", "red\t", true, "red\t"},
        // Topic: quoted answers.
        {"commas inside quotes", "\"red,blue\"", true, "red,blue"},
        {"blanks inside quotes stay", "\" red \"   ", true, " red "},
        {"text after the closing quote", "\"red\" x", false, ""},
        {"a comma after the closing quote", "\"red\",", false, ""},
        {"an unclosed quote runs to the end", "\" red ", true, " red "},
        {"an empty pair of quotes", "\"\"", true, ""},
        // Topic: nothing at all.
        {"empty line", "", true, ""},
        {"blanks only", "    ", true, ""},
        {"every byte passes", std::string("a\x01\xff\x1a", 4), true,
         std::string("a\x01\xff\x1a", 4)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const FieldAnswer result = applyFieldRules(c.line);
        EXPECT_EQ(result.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(result.answer, c.answer);
        }
    }
}

// The prompt ends in its own question mark, so the row shows two: ask adds "? " to whatever it is
// given. Enter must then leave the cursor at the start of the next row.
TEST(Ask, ShowsPromptQuestionMarkAndBlankThenTheAnswer) {
    ConsoleRig rig(6, 40);
    rig.console.clearScreen();
    rig.keyboard.type("red\r");
    const TextValue answer = rig.console.ask(TextValue::fixed("Text color?"));
    EXPECT_EQ(answer.bytes(), "red");
    EXPECT_EQ(rig.row(1), "Text color?? red");
    EXPECT_EQ(rig.console.state().cursorRow, 2);
    EXPECT_EQ(rig.console.state().cursorColumn, 1);
}

// A keyboard that notes the hardware cursor at each key read.
class CursorWatchingKeyboard : public ScriptedKeyboard {
public:
    struct Seen {
        bool visible;
        CursorShape shape;
        int row;
        int column;
    };
    // The cursor is noted before the scripted key is handed over, so each entry holds what a
    // person would see while the console waits.
    PcKey readKey() override {
        seen.push_back({display->cursorVisible(), display->cursorShape(), display->recordRow(),
                        display->recordColumn()});
        return ScriptedKeyboard::readKey();
    }
    // Must be set before the first key is read, because readKey uses it without a check.
    const Display* display = nullptr;
    std::vector<Seen> seen;
};

// Four keys are read (a, Ins, b and Enter), and case i describes the cursor just before key i. "Q?
// " takes columns 1 to 3, so the wait starts in column 4. Ins changes the shape but not the
// column.
TEST(Ask, CursorIsShownOnlyWhileAKeyIsAwaitedInTheShapeOfTheMode) {
    struct Case {
        const char* label;
        bool insertShape;
        int column;
    };
    const Case kCases[] = {
        {"after the prompt", false, 4},
        {"after the first character", false, 5},
        {"insert mode after Ins", true, 5},
        {"still insert mode after a typed character", true, 6},
    };
    CountingDisplay display(5, 20);
    CursorWatchingKeyboard keyboard;
    keyboard.display = &display;
    MemoryStreams streams;
    NoDisk disk;
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store(1000);
    Console console(machine, store);
    console.recordDisplayState();

    console.clearScreen();
    EXPECT_FALSE(display.cursorVisible()) << "hidden while output is written";
    // Each key after a pause, so that the echo is on the screen when it is read.
    keyboard.type("a").pause().extended(82).pause().type("b").pause().type("\r");
    EXPECT_EQ(console.ask(TextValue::fixed("Q")).bytes(), "ab");
    EXPECT_FALSE(display.cursorVisible()) << "hidden again after the answer";

    // The sizes must match before the loop indexes seen, hence the assertion that stops the test.
    // It also shows that a pause does not count as a key read.
    ASSERT_EQ(keyboard.seen.size(), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.label);
        const CursorWatchingKeyboard::Seen& seen = keyboard.seen[i];
        EXPECT_TRUE(seen.visible);
        // The expected shapes come from the console's own state, so the test depends on which of
        // the two is shown and not on their scan lines.
        EXPECT_EQ(seen.shape, c.insertShape ? console.state().insertCursorShape
                                            : console.state().normalCursorShape);
        EXPECT_EQ(seen.row, 1);
        EXPECT_EQ(seen.column, c.column);
    }
}

TEST(Ask, RefusedLineIsFollowedByAnEmptyRowTheMessageAndThePromptAgain) {
    ConsoleRig rig(8, 40);
    rig.console.clearScreen();
    // Both lines are queued at the start. The first is refused for its comma, while the second
    // holds the same text in quotes, where the comma is part of the answer.
    rig.keyboard.type("red,blue\r").type("\"red,blue\"\r");
    const TextValue answer = rig.console.ask(TextValue::fixed("Keyword 1"));
    EXPECT_EQ(answer.bytes(), "red,blue");
    EXPECT_EQ(rig.row(1), "Keyword 1? red,blue");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.row(3), "Redo from start");
    EXPECT_EQ(rig.row(4), "Keyword 1? \"red,blue\"");
    EXPECT_EQ(rig.console.state().cursorRow, 5);
}

// The three line ends used here are CR LF, LF and CR, yet the transcript ends every line with CR
// LF. It repeats each line as it was typed, with its outer blanks and quotes, although the answer
// has lost them.
TEST(Ask, RedirectedStreamsGiveTheTranscript) {
    ConsoleRig rig(25, 80);
    rig.redirect({.input = true, .output = true});
    rig.streams.input = "a,b\r\n  \"x, y\"  \nlast\rnext";
    rig.console.clearScreen();
    // This one question uses up two input lines, the refused "a,b" and the quoted one, so the next
    // question starts at "last".
    EXPECT_EQ(rig.console.ask(TextValue::fixed("Keyword 1")).bytes(), "x, y");
    EXPECT_EQ(rig.console.ask(TextValue::fixed("Email address? ")).bytes(), "last");
    EXPECT_EQ(rig.streams.allOutput(),
              "Keyword 1? a,b\r\n\r\nRedo from start\r\n"
              "Keyword 1?   \"x, y\"  \r\n"
              "Email address? ? last\r\n");
    EXPECT_EQ(rig.row(1), "") << "nothing is echoed when neither stream is the console";
}

TEST(Ask, LineEndsOfARedirectedInput) {
    struct Case {
        const char* label;
        std::string input;
        std::vector<std::string> lines;
    };
    // The NUL case gives its length, 5, because a plain literal would end at the zero byte. Its
    // literal is split before "b", since b is a hexadecimal digit and would otherwise be read as
    // part of the \xfd escape.
    const Case kCases[] = {
        {"CR LF counts once", "a\r\nb\r\n", {"a", "b"}},
        {"LF alone ends a line", "a\nb\n", {"a", "b"}},
        {"CR alone ends a line", "a\rb\r", {"a", "b"}},
        {"LF CR is two line ends", "a\n\rb\n", {"a", "", "b"}},
        {"an empty line", "\r\nb\n", {"", "b"}},
        {"NUL is typed as 254, 253 is dropped",
         std::string("a\0\xfd"
                     "b\n",
                     5),
         {"a\xfe"
          "b"}},
        {"224 and 240 are typed", "\xe0\xf0\n", {"\xe0\xf0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new rig for each case keeps unread input and a remembered line end from reaching the
        // next one.
        ConsoleRig rig(25, 80);
        rig.redirect({.input = true, .output = false});
        rig.streams.input = c.input;
        rig.console.clearScreen();
        // One question is asked per expected line. If CR LF counted twice, the second question
        // would get an empty answer in place of "b".
        for (const std::string& expected : c.lines)
            EXPECT_EQ(rig.console.ask(TextValue::fixed("Q")).bytes(), expected);
    }
}

// Text without a line end is not taken as an answer: "partial" raises the same error as input that
// is empty from the start.
TEST(Ask, InputEndingBeforeTheLineDoesRaises62) {
    for (const char* input : {"", "partial"}) {
        SCOPED_TRACE(input);
        ConsoleRig rig(25, 80);
        rig.redirect({.input = true, .output = false});
        rig.streams.input = input;
        rig.console.clearScreen();
        try {
            rig.console.ask(TextValue::fixed("Q"));
            // Without this, a question that returned normally would let the test pass unnoticed.
            ADD_FAILURE() << "no error raised";
        } catch (const RunEnding& ending) {
            EXPECT_EQ(ending.kind, RunEnding::Kind::fatal);
            EXPECT_EQ(ending.code, 62);
        }
        // Only the prompt's 3 characters and the typed text are compared, 10 in all for "partial",
        // so the rest of the row does not matter.
        EXPECT_EQ(rowString(rig.display, 1).substr(0, 3 + std::strlen(input)),
                  std::string("Q? ") + input)
            << "the typed text is echoed";
    }
}

// The d is typed and then removed with Backspace. The redirected output must show only the
// finished line, so it cannot receive the characters as they are typed. The prompt goes there too,
// which is why the screen row holds "abc" alone.
TEST(Ask, AnswerTypedAtTheKeyboardWithOutputRedirectedIsWrittenOnceAtEnter) {
    ConsoleRig rig(25, 80);
    rig.redirect({.input = false, .output = true});
    rig.console.clearScreen();
    rig.keyboard.type("abd").key(8, 14).type("c\r");
    EXPECT_EQ(rig.console.ask(TextValue::fixed("Title")).bytes(), "abc");
    EXPECT_EQ(rig.streams.allOutput(), "Title? abc\r\n");
    EXPECT_EQ(rig.row(1), "abc") << "the echo goes to the screen only";
    EXPECT_EQ(rig.console.state().cursorRow, 2) << "and the screen gets its own line end";
}

TEST(Ask, NoRoomForTheAnswerShowsTheMessageAndAsksAgain) {
    ConsoleRig rig(10, 40);
    // A second console on the same machine uses this store of 3 bytes. The 7 bytes of "toolong" do
    // not fit, while the 2 of "ok" do, so the failed attempt must not leave anything counted.
    TextStore tiny(3);
    Console console(rig.machine, tiny);
    console.recordDisplayState();
    console.clearScreen();
    rig.keyboard.type("toolong\r").type("ok\r");
    EXPECT_EQ(console.ask(TextValue::fixed("Q")).bytes(), "ok");
    EXPECT_EQ(rig.row(1), "Q? toolong");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.row(3), "Out of string space");
    EXPECT_EQ(rig.row(4), "Redo from start");
    EXPECT_EQ(rig.row(5), "Q? ok");
}

// ---- Runs of typed bytes from a redirected standard input ---------------------------

// `count` letters and digits, as a script might paste them.
std::string letters(std::size_t count, std::size_t from = 0) {
    // The text repeats every 36 characters and `from` moves its start: letters(3, 35) gives "9ab".
    // Neighbouring characters differ, so a lost, doubled or swapped one shows in a comparison.
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += kAlphabet[(from + i) % 36];
    return text;
}

// Memory streams whose n-th bell written interrupts the run, as a SIGTERM
// arriving while the bell is written would (0: interrupted from the start).
class SignallingStreams final : public MemoryStreams {
public:
    // Keeps a reference to the system, which must therefore outlive the streams. A negative bell
    // never signals, as neither test on bell_ then holds.
    SignallingStreams(FakeSystem& system, int bell) : system_(system), bell_(bell) {
        if (bell_ == 0) system_.signal = 15;
    }
    void writeOutput(std::string_view bytes) override {
        MemoryStreams::writeOutput(bytes);
        bells_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
        // One write may carry several bells and step over the exact count, so this tests for at
        // least bell_. The bytes have already been recorded, so the transcript includes the bell
        // that brings the signal.
        if (bell_ > 0 && bells_ >= bell_) system_.signal = 15;
    }

private:
    FakeSystem& system_;
    int bell_;
    int bells_ = 0;
};

// What one session shows to the outside, gathered so that two ways of reading the same input can
// be compared field by field.
struct Session {
    SessionOutcome outcome;
    std::string transcript;
    std::size_t taken = 0;  // bytes of the input used before the hand-back
    std::string rest;       // what a reader of the same input gets afterwards
};

// The questions asked from `input` with the read-ahead bytes offered to the
// line editor (it takes runs of them) or not (it reads every byte by itself).
Session askFrom(const std::string& input, bool outputRedirected, bool readAhead,
                int bellThatSignals = -1) {
    FakeSystem system;
    SignallingStreams streams(system, bellThatSignals);
    streams.inputConsole = false;
    streams.outputConsole = !outputRedirected;
    streams.input = input;
    streams.offersReadAhead = readAhead;
    SessionRig rig(streams, system, outputRedirected);
    Session session;
    session.outcome = rig.ask();
    session.transcript = streams.allOutput();
    // Noted before the hand-back, which may move the position that `rest` is cut from.
    session.taken = streams.inputPosition;
    streams.handBackUnreadInput(rig.console.state().lastInputLineEnd);
    // The min keeps substr from throwing should the position lie past the end of the input.
    session.rest = input.substr(std::min(streams.inputPosition, input.size()));
    return session;
}

// Comparing the transcript alone would miss a run that reads too far. The bytes taken and the
// bytes left for the next reader show that.
void expectSameSession(const Session& byRun, const Session& byKey) {
    EXPECT_EQ(firstDifference(byRun.outcome, byKey.outcome), "");
    EXPECT_EQ(visible(byRun.transcript), visible(byKey.transcript));
    EXPECT_EQ(byRun.taken, byKey.taken);
    EXPECT_EQ(visible(byRun.rest), visible(byKey.rest));
}

TEST(RedirectedInput, RunsOfTypedBytesGiveWhatTheKeyLoopGives) {
    std::string zeroesAnd253;
    for (std::size_t i = 0; i < 300; ++i)
        zeroesAnd253 += i % 7 == 3 ? '\0' : i % 11 == 5 ? '\xfd' : letters(1, i)[0];
    std::string fillingRows;  // "Q? " and 77 characters fill a row: the pending wrap
    for (int i = 0; i < 30; ++i) fillingRows += letters(77, i) + "\n";
    struct Case {
        std::string label;
        std::string input;
    };
    std::vector<Case> cases = {
        // Topic: the length limit, in groups of 16.
        {"a 10,000-character line", letters(10000) + "\nnext\n"},
        {"255, 256, 271 and 272 characters", letters(255) + "\r\n" + letters(256) + "\r\n" +
                                                 letters(271) + "\r\n" + letters(272) + "\r\n"},
        {"a group of 16 refused whole in insert mode at 240",
         letters(240) + "\x0b\x12" + std::string(16, 'b') + "cccc\n"},
        {"a group of 6 refused whole in insert mode at 250",
         letters(250) + "\x0b\x12" + "bcdefg\n" + letters(250) + "\x0b\x12" + "bcdef\n"},
        {"overwriting inside a full line, then past its end",
         letters(255) + "\x0b" + std::string(300, 'o') + "\n"},
        // Topic: editing codes between runs.
        {"Backspace, Home, End, Ins, Esc and Ctrl+E between runs",
         letters(100) + "\x08\x08" + letters(50) + "\x0bXYZ\x0e\x12" + letters(40) + "\x1b" +
             letters(30) + "\x0b\x1c\x1c\x05\n"},
        {"Tab and Right at the end of a long line", letters(250) + "\t\x1c\x1c" + "ab\n"},
        {"Ctrl+T, the bell's codes and Up", "ab\x14" + letters(40) + "\x07\x14\x1e" + "ef\n"},
        {"Ctrl+C inside a run", letters(50) + "\x03" + "rest\n"},
        // Topic: the bytes' meanings and the line ends.
        {"0 typed as 254 and 253 dropped inside runs", zeroesAnd253 + "\n"},
        {"control characters that are typed",
         std::string(20, '\x01') + "\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\n"},
        {"CR LF, CR, LF and LF CR", "ab\r\ncd\ref\ngh\n\rij\n"},
        {"lines filling their rows down the window", fillingRows},
        // Topic: the end of input.
        {"the end of input inside a run", letters(300)},
        {"the end of input after a full group", letters(256)},
        {"the end of input after a dropped 253", letters(20) + "\xfd"},
    };
    // Topic: one byte among a long run's plain ones, in each part of the run's
    // look at many bytes at once and at its edges.
    // 254 and 255 are plain, though the look at many bytes takes them for
    // ones that may not be.
    for (const std::size_t at : {0, 15, 16, 100, 127, 128, 240, 255, 256, 300, 511, 512}) {
        for (const char byte : {'\0', '\x01', '\x08', '\x1f', '\xfd', '\xfe', '\xff'}) {
            cases.push_back({"byte " + std::to_string(static_cast<unsigned char>(byte)) + " at " +
                                 std::to_string(at) + " of a long run",
                             letters(at) + byte + letters(700 - at, 1) + "\n"});
        }
    }
    for (const Case& c : cases) {
        for (const bool outputRedirected : {false, true}) {
            SCOPED_TRACE(c.label +
                         (outputRedirected ? ", output redirected" : ", output on the screen"));
            const Session byKey = askFrom(c.input, outputRedirected, false);
            const Session byRun = askFrom(c.input, outputRedirected, true);
            expectSameSession(byRun, byKey);
        }
    }
}

TEST(RedirectedInput, ASignalIsSeenBeforeTheNextByteOfARun) {
    // 240 characters go in; each later group of 16 is refused with a bell when
    // its 17th character comes. Once the line is full nothing changes it, so
    // the rest of the run is refused at once, its bells written together: a
    // signal that comes with one of them is seen before the byte after the
    // run, its line end, which a reader of the same input then gets.
    struct Case {
        const char* label;
        int bell;  // the bell that brings the signal; 0: before the first byte
        std::size_t taken;
        std::size_t bells;
    };
    const Case kCases[] = {
        {"before the first byte", 0, 0, 0},
        {"with the first refused group's bell", 1, 400, 10},
        {"with the third", 3, 400, 10},
    };
    const std::string input = letters(400) + "\nnext\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const Session byRun = askFrom(input, true, true, c.bell);
        if (c.bell == 0) expectSameSession(byRun, askFrom(input, true, false, c.bell));
        EXPECT_EQ(byRun.outcome.end, "interrupted 15");
        EXPECT_EQ(byRun.taken, c.taken);
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count(byRun.transcript.begin(), byRun.transcript.end(), '\a')),
                  c.bells);
        EXPECT_EQ(visible(byRun.rest), visible(input.substr(c.taken)));
    }
}

// Checks the cost as well as the result: reading byte by byte would give the same line, but with
// 10,001 reads in place of 2.
TEST(RedirectedInput, ALongLineIsTakenInRunsNotByteByByte) {
    ConsoleRig rig(25, 80);
    rig.redirect({.input = true, .output = true});
    rig.streams.input = letters(10000) + "\n";
    rig.console.clearScreen();
    EXPECT_EQ(editLine(rig.console), letters(240));
    EXPECT_EQ(rig.streams.inputReads, 2) << "the first byte, then the line end after the run";
    EXPECT_EQ(rig.system.signalQueries, 2)
        << "the system is asked once per byte the loop reads; a run looks at its word";
    const std::string output = rig.streams.allOutput();
    // 9,760 characters remain after the first 240, which makes 610 full groups with nothing left
    // over. Taking them as a run must not merge or drop their bells.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), (10000 - 240) / 16)
        << "one bell for each refused group";
}

}  // namespace
}  // namespace velmor::testing
