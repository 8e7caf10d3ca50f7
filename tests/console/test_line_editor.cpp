// The line editor: every editing function, the key translation, the groups of
// typed-ahead characters and the screen layouts of lines over several rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/LineEditor.h"
#include "runend/RunEnd.h"
#include "support/ConsoleRig.h"

namespace velmor::testing {
namespace {

// Scan codes of the keys used below.
constexpr std::uint8_t kHome = 71, kEnd = 79, kLeft = 75, kRight = 77, kUp = 72, kDown = 80,
                       kIns = 82, kDel = 83, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                       kCtrlHome = 119, kPgUp = 73, kF1 = 59, kF12 = 134, kAltA = 30;

// One scripted session and its outcome: the keys to press, the line editLine must return and the
// exact number of bells. The keys are a function and not a string because many of them are
// extended keys with a scan code, or pauses between groups, which plain text cannot express.
struct EditCase {
    const char* label;
    std::function<void(ScriptedKeyboard&)> keys;  // Enter is added
    std::string line;
    int beeps;
};

// A fresh rig for each case keeps the text, the insert mode and the bell count of one case out of
// the next. The final check on readsPastEnd proves that the added Enter ended the line: an editor
// that ignored it would ask for a key after the script had run out.
void runEditCases(const EditCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const EditCase& c = cases[i];
        SCOPED_TRACE(c.label);
        ConsoleRig rig(25, 80);
        rig.console.clearScreen();
        c.keys(rig.keyboard);
        rig.keyboard.type("\r");
        EXPECT_EQ(editLine(rig.console), c.line);
        EXPECT_EQ(rig.display.bellsSoFar(), c.beeps);
        EXPECT_EQ(rig.keyboard.readsPastEnd, 0);
    }
}

// A line starts in overwrite mode, so the probing 'X' replaces what is under the cursor: "abc",
// Home, X gives "Xbc". After Ins the same keys give "Xabc". Tab acts like typing blanks up to the
// next multiple of 8, so from index 5 it puts 3, and at index 0 of "abcdefghij" it overwrites the
// first eight letters and leaves "ij".
TEST(LineEditor, EditingFunctions) {
    // A typed 'X' after a move shows where the cursor went and in which mode.
    const EditCase kCases[] = {
        // Topic: deleting.
        {"Backspace deletes before the cursor",
         [](ScriptedKeyboard& k) { k.type("abc").key(8, 14).type("X"); }, "abX", 0},
        {"Backspace at index 0 deletes the first character and stays",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).key(8, 14).type("X"); }, "Xc", 0},
        {"Backspace on an empty line does nothing", [](ScriptedKeyboard& k) { k.key(8, 14); }, "",
         0},
        {"Del deletes under the cursor",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).extended(kDel); }, "bc", 0},
        {"Del at the end does nothing", [](ScriptedKeyboard& k) { k.type("ab").extended(kDel); },
         "ab", 0},
        {"Ctrl+End erases to the end",
         [](ScriptedKeyboard& k) {
             // Home and two Rights put the cursor at index 2, so the character under the cursor,
             // 'c', is erased together with everything after it.
             k.type("abcdef").extended(kHome).extended(kRight).extended(kRight).extended(kCtrlEnd);
         },
         "ab", 0},
        {"Ctrl+E erases to the end too",
         [](ScriptedKeyboard& k) { k.type("abcdef").extended(kLeft).type("\x05"); }, "abcde", 0},
        {"Esc erases the whole line",
         [](ScriptedKeyboard& k) { k.type("abc").key(27, 1).type("d"); }, "d", 0},
        {"Ctrl+U erases the whole line", [](ScriptedKeyboard& k) { k.type("abc\x15"); }, "", 0},
        // Topic: moving.
        {"Home then overwrite",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).type("X"); }, "Xbc", 0},
        {"End after Home",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).extended(kEnd).type("X"); },
         "abcX", 0},
        {"Left steps back", [](ScriptedKeyboard& k) { k.type("abc").extended(kLeft).type("X"); },
         "abX", 0},
        {"Left at index 0 stays", [](ScriptedKeyboard& k) { k.extended(kLeft).type("X"); }, "X", 0},
        {"Right at the end appends a blank",
         [](ScriptedKeyboard& k) { k.type("ab").extended(kRight).type("X"); }, "ab X", 0},
        {"Right inside the line steps on",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).extended(kRight).type("X"); },
         "aXc", 0},
        {"Ctrl+Left goes to the start of the word",
         [](ScriptedKeyboard& k) { k.type("one two three").extended(kCtrlLeft).type("X"); },
         "one two Xhree", 0},
        {"Ctrl+Left from a word's start goes to the previous word",
         [](ScriptedKeyboard& k) {
             // The first jump goes from the end, index 7, to 4, the 't' of "two". The second
             // already starts on a word's first letter and so must go on to index 0 instead of
             // staying at 4.
             k.type("one two").extended(kCtrlLeft).extended(kCtrlLeft).type("X");
         },
         "Xne two", 0},
        {"Ctrl+Left with no word before goes to index 0",
         [](ScriptedKeyboard& k) {
             // The first jump lands on 'a' at index 2. Only blanks lie before it, so the second
             // runs down to index 0, and the X replaces the first of the two blanks.
             k.type("  ab").extended(kCtrlLeft).extended(kCtrlLeft).type("X");
         },
         "X ab", 0},
        {"Ctrl+Right from inside a word goes to the next word",
         [](ScriptedKeyboard& k) {
             // The Right puts the cursor at index 1, inside "one", so the jump has to leave the
             // rest of that word and the blank behind before it stops at index 4.
             k.type("one two three")
                 .extended(kHome)
                 .extended(kRight)
                 .extended(kCtrlRight)
                 .type("X");
         },
         "one Xwo three", 0},
        {"Ctrl+Right on the last word goes to the end",
         [](ScriptedKeyboard& k) {
             // The first jump reaches index 4. No word follows "two", so the second stops at index
             // 7, one past the last character, where the X is appended and replaces nothing.
             k.type("one two").extended(kHome).extended(kCtrlRight).extended(kCtrlRight).type("X");
         },
         "one twoX", 0},
        {"word characters are letters and digits only",
         [](ScriptedKeyboard& k) { k.type("a-b9_c").extended(kCtrlLeft).type("X"); }, "a-b9_X", 0},
        // Digits are word characters, from 0 (48) to 9 (57): / (47) and : (58) are not.
        {"Ctrl+Left goes to the start of a number",
         [](ScriptedKeyboard& k) { k.type("ab 12 34").extended(kCtrlLeft).type("X"); }, "ab 12 X4",
         0},
        {"Ctrl+Right goes over a number to the next word",
         [](ScriptedKeyboard& k) {
             // From index 0 the jump passes "12" and the blank and stops at index 3. Were digits
             // not word characters, it would run on to the 'a' at index 6.
             k.type("12 34 ab").extended(kHome).extended(kCtrlRight).type("X");
         },
         "12 X4 ab", 0},
        {"Ctrl+B goes back over 9 to 0, and stops at the slash before it",
         [](ScriptedKeyboard& k) { k.type("x/09\x02X"); }, "x/X9", 0},
        {"Ctrl+B goes back over 0 to 9, and stops at the colon before it",
         [](ScriptedKeyboard& k) { k.type("x:90\x02X"); }, "x:X0", 0},
        {"Ctrl+F goes over the colon to the 9 after it",
         [](ScriptedKeyboard& k) { k.type("x:9 y").extended(kHome).type("\x06X"); }, "x:X y", 0},
        // Topic: Tab.
        {"Tab at index 3 puts 5 blanks", [](ScriptedKeyboard& k) { k.type("abc\tX"); }, "abc     X",
         0},
        {"Tab at index 8 puts 8 blanks", [](ScriptedKeyboard& k) { k.type("abcdefgh\tX"); },
         "abcdefgh        X", 0},
        // The stops are every 8 columns, not every 4.
        {"Tab at index 5 puts 3 blanks", [](ScriptedKeyboard& k) { k.type("abcde\tX"); },
         "abcde   X", 0},
        {"Tab at index 12 goes on to the stop at 16",
         [](ScriptedKeyboard& k) { k.type("abcdefghijkl\tX"); }, "abcdefghijkl    X", 0},
        {"Tab overwrites in overwrite mode",
         [](ScriptedKeyboard& k) { k.type("abcdefghij").extended(kHome).type("\t"); }, "        ij",
         0},
        // Topic: insert mode.
        {"Ins inserts",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kHome).extended(kIns).type("X"); },
         "Xabc", 0},
        {"Left ends insert mode",
         [](ScriptedKeyboard& k) { k.type("abc").extended(kIns).extended(kLeft).type("X"); }, "abX",
         0},
        {"Backspace, Del and Tab keep insert mode",
         [](ScriptedKeyboard& k) {
             // Del leaves "bcd" with the cursor at 0, Tab inserts 8 blanks before the 'b', and
             // Backspace takes one away, which leaves the cursor at 7. The X then pushes "bcd"
             // along. Had one of the three keys ended insert mode, the 'b' would have been
             // overwritten or a later blank would have replaced text.
             k.type("abcd").extended(kHome).extended(kIns).extended(kDel).type("\t");
             k.key(8, 14).type("X");
         },
         "       Xbcd", 0},
        {"Ctrl+R toggles like Ins",
         [](ScriptedKeyboard& k) { k.type("ab").extended(kHome).type("\x12X"); }, "Xab", 0},
        // Topic: keys without a function.
        {"Up, Down, PgUp, Ctrl+Home, Ctrl+G and Alt+A beep",
         [](ScriptedKeyboard& k) {
             // Four extended keys here and two more on the next line make the six beeps, one for
             // each key. The line itself must stay "a".
             k.type("a").extended(kUp).extended(kDown).extended(kPgUp).extended(kCtrlHome);
             k.type("\x07").extended(kAltA);
         },
         "a", 6},
        {"F1 and F12 are silent",
         [](ScriptedKeyboard& k) { k.type("a").extended(kF1).extended(kF12); }, "a", 0},
        {"Ctrl+J does nothing", [](ScriptedKeyboard& k) { k.type("a\nb"); }, "ab", 0},
        {"Ctrl+A is typed as byte 1", [](ScriptedKeyboard& k) { k.type("\x01"); }, "\x01", 0},
        {"253 cannot be typed", [](ScriptedKeyboard& k) { k.key(253, 0).type("a"); }, "a", 0},
        {"224 with a scan code is that extended key",
         [](ScriptedKeyboard& k) { k.type("ab").key(224, kLeft).type("X"); }, "aX", 0},
        {"224 and 240 without a scan code are ignored",
         [](ScriptedKeyboard& k) { k.key(224, 0).key(240, 0).type("a"); }, "a", 0},
        {"a scan code in no table is ignored",
         [](ScriptedKeyboard& k) { k.extended(200).type("a"); }, "a", 0},
        {"Ctrl+T leaves the answer alone",
         [](ScriptedKeyboard& k) {
             // The literal is split because 'c' is a hexadecimal digit: written as one string,
             // "\x14c" would be read as a single, longer escape and the 'c' would never be typed.
             k.type(
                 "ab\x14"
                 "c\x14");
         },
         "abc", 0},
    };
    runEditCases(kCases, std::size(kCases));
}

// A line holds at most 255 characters. Characters typed ahead go in as a group, and pause()
// separates them from the keys that follow, so these cases decide exactly which characters are
// tested against the limit together. The limit concerns the length of the result: overwriting
// inside a full line does not lengthen it and is allowed, while inserting, or a Right that would
// append a blank, beeps.
TEST(LineEditor, LengthLimitAndGroups) {
    const std::string full(255, 'x');
    const EditCase kCases[] = {
        {"the 256th character beeps and is dropped",
         [&](ScriptedKeyboard& k) { k.type(full).pause().type("y"); }, full, 1},
        {"overwriting inside a full line works",
         [&](ScriptedKeyboard& k) { k.type(full).pause().extended(kHome).type("y"); },
         "y" + full.substr(1), 0},
        {"insert into a full line beeps",
         [&](ScriptedKeyboard& k) {
             // The pause after the 255 characters lets them go in before the mode changes, so the
             // single beep can come only from the inserted 'y'.
             k.type(full).pause().extended(kHome).extended(kIns).type("y");
         },
         full, 1},
        {"Right at the end of a full line beeps",
         [&](ScriptedKeyboard& k) { k.type(full).pause().extended(kRight); }, full, 1},
        {"a group of 6 that would pass 255 in insert mode is refused whole with one beep",
         [](ScriptedKeyboard& k) {
             // The line has 250 characters and 6 more would make 256, so none of the six goes in,
             // although five of them would fit. The second pause keeps the six in a group of their
             // own, after Ins has taken effect.
             k.type(std::string(250, 'a'))
                 .pause()
                 .extended(kHome)
                 .extended(kIns)
                 .pause()
                 .type("bcdefg");
         },
         std::string(250, 'a'), 1},
        {"a group of 5 that fits goes in",
         [](ScriptedKeyboard& k) {
             // The counterpart at the exact limit: 250 + 5 = 255, so the whole group is accepted
             // without a beep.
             k.type(std::string(250, 'a'))
                 .pause()
                 .extended(kHome)
                 .extended(kIns)
                 .pause()
                 .type("bcdef");
         },
         "bcdef" + std::string(250, 'a'), 0},
    };
    runEditCases(kCases, std::size(kCases));
}

// A long paste must not redraw the terminal for each character. The pause stands before the first
// character, so the editor waits once with nothing to read, and then the 255 characters and the
// Enter are all there at once.
TEST(LineEditor, PastedLineCostsOneRefresh) {
    ConsoleRig rig(25, 80);
    rig.console.clearScreen();
    rig.keyboard.pause().type(std::string(255, 'p')).type("\r");
    EXPECT_EQ(editLine(rig.console), std::string(255, 'p'));
    EXPECT_EQ(rig.display.refreshes, 1) << "the terminal is drawn only while waiting";
}

// On a 10-column screen the prompt leaves 7 cells on row 1, so the 12 letters take those and 5
// more on row 2. Esc has to blank the cells on both rows and bring the cursor back to column 4 of
// row 1, where the 'z' then goes. Blanking only the cursor's row would leave "abcdefg" standing
// behind the prompt.
TEST(LineEditor, EscOverTwoRowsBlanksBothAndReturnsToTheStart) {
    ConsoleRig rig(6, 10);
    rig.console.clearScreen();
    rig.console.writeText("Q? ");
    rig.keyboard.type("abcdefghijkl").key(27, 1).type("z\r");
    EXPECT_EQ(editLine(rig.console), "z");
    EXPECT_EQ(rig.row(1), "Q? z");
    EXPECT_EQ(rig.row(2), "");
}

// The two printed lines put the prompt on row 3, the last one of the text window, and seven
// letters fill that row to column 10. The cursor's next cell would lie below the window, so the
// window scrolls while the line is still being edited: "one" is lost and the prompt moves up to
// row 2.
TEST(LineEditor, LineEndingAtTheLastColumnOfTheWindowBottomScrollsFirst) {
    ConsoleRig rig(4, 10);  // text window rows 1 to 3
    rig.console.clearScreen();
    printTo(rig.console, "one");
    printTo(rig.console, "two");
    rig.console.writeText("Q? ");
    rig.keyboard.type("abcdefg").pause().type("\r");
    EXPECT_EQ(editLine(rig.console), "abcdefg");
    EXPECT_EQ(rig.row(1), "two");
    EXPECT_EQ(rig.row(2), "Q? abcdefg");
    EXPECT_EQ(rig.row(3), "");
    // The cursor is at the start of the row that the scroll opened. Enter finds it there and must
    // not scroll a second time, or "two" would be gone from row 1.
    EXPECT_EQ(rig.console.state().cursorRow, 3);
    EXPECT_EQ(rig.console.state().cursorColumn, 1);
}

// The answer covers rows 1 and 2, and Home leaves the cursor on row 1 when Enter comes. The editor
// must go to the end of the text before it returns. Otherwise the lineEnd below would lead to row
// 2, and "next" would be written over "hijkl".
TEST(LineEditor, EnterAboveTheLastRowEndsBelowTheAnswer) {
    ConsoleRig rig(8, 10);
    rig.console.clearScreen();
    rig.keyboard.type("Q? ");
    rig.console.writeText("Q? ");
    rig.keyboard = ScriptedKeyboard();
    rig.keyboard.type("abcdefghijkl").extended(kHome).type("\r");
    EXPECT_EQ(editLine(rig.console), "abcdefghijkl");
    rig.console.lineEnd();
    rig.console.writeText("next");
    EXPECT_EQ(rig.row(1), "Q? abcdefg");
    EXPECT_EQ(rig.row(2), "hijkl");
    EXPECT_EQ(rig.row(3), "next");
}

// Home puts the cursor back on column 4, yet the run must end with it at column 7, after the 3
// cells of the prompt and the 3 letters. Ctrl+C does not return a line: it leaves editLine by
// throwing RunEnding, so reaching the statement after the call is a failure.
TEST(LineEditor, CtrlCMovesToTheEndAndInterrupts) {
    ConsoleRig rig(6, 20);
    rig.console.clearScreen();
    rig.console.writeText("Q? ");
    rig.keyboard.type("abc").extended(kHome).type("\x03");
    try {
        editLine(rig.console);
        ADD_FAILURE() << "Ctrl+C returned";
    } catch (const RunEnding& ending) {
        EXPECT_EQ(ending.kind, RunEnding::Kind::interrupted);
        // Signal 0 means that the interrupt came from a key. The next test has the other case, in
        // which the ending carries the number of the signal.
        EXPECT_EQ(ending.signal, 0);
    }
    EXPECT_EQ(rig.console.state().cursorColumn, 7);
    EXPECT_EQ(rig.display.recordColumn(), 7) << "*Break* lands right after the text";
}

// A key with character 0 and scan code 0 is Ctrl+Break. The signal number does not travel in the
// key: it is set in the rig's system beforehand, and the ending must report that same number, 15.
TEST(LineEditor, SignalArrivesAsCtrlBreak) {
    ConsoleRig rig(6, 20);
    rig.console.clearScreen();
    rig.system.signal = 15;
    rig.keyboard.type("ab").key(0, 0);
    try {
        editLine(rig.console);
        ADD_FAILURE() << "Ctrl+Break returned";
    } catch (const RunEnding& ending) {
        EXPECT_EQ(ending.kind, RunEnding::Kind::interrupted);
        EXPECT_EQ(ending.signal, 15);
    }
}

// What the user sees while the editor waits for each key: where the cursor
// stands and in which shape. The console's own fields can lie about this (a
// cursor in the pending wrap is shown in the last column), the display cannot.
struct Wait {
    int row;
    int column;
    char shape;  // 'n' normal, 'i' insert, '-' hidden
};

// A scripted keyboard that notes what the display shows each time the editor asks for a key, and
// then hands out the key as usual. Entry n of waits therefore shows the effect of the first n
// keys, and the last entry belongs to the Enter that ends the line.
class WaitNotingKeyboard : public ScriptedKeyboard {
public:
    // The display is only referred to, not owned, so it must outlive the keyboard.
    explicit WaitNotingKeyboard(const Display& display) : display_(display) {}
    PcKey readKey() override {
        // A default ConsoleState serves only as the source of the two cursor shapes to compare
        // with. Being static, it is built once for all calls.
        static const ConsoleState kShapes;
        // The shape stays '-' when the cursor is hidden. A visible cursor that matches neither
        // known shape is noted as '?', which equals no expected value and so shows up as a
        // failure.
        char shape = '-';
        if (display_.cursorVisible())
            shape = display_.cursorShape() == kShapes.insertCursorShape   ? 'i'
                    : display_.cursorShape() == kShapes.normalCursorShape ? 'n'
                                                                          : '?';
        // The note has to be taken before the key is read, while the display still shows the
        // result of the keys before it.
        waits.push_back({display_.recordRow(), display_.recordColumn(), shape});
        return ScriptedKeyboard::readKey();
    }
    std::string shapes() const {
        std::string text;
        for (const Wait& wait : waits) text += wait.shape;
        return text;
    }
    std::vector<Wait> waits;

private:
    const Display& display_;
};

// Clears the screen on construction, so that tests can write their prompt at once from the top
// left cell.
struct EditorRig : ConsoleRigWith<WaitNotingKeyboard> {
    EditorRig(int rows, int columns) : ConsoleRigWith(rows, columns) { console.clearScreen(); }
};

// The number at the start of a label is the editing code that the key is translated to. The cases
// fall into three groups: codes that end insert mode, Ins itself, which toggles it, and keys that
// keep it. A key that only beeps or does nothing must belong to the last group.
TEST(LineEditor, InsertModeEndsOnlyWithItsCodes) {
    // "abcdefgh" with the cursor at index 4, Ins, then the key: the cursor shape
    // at the next wait tells the mode.
    struct Case {
        const char* label;
        PcKey key;
        char modeAfter;
    };
    const Case kCases[] = {
        {"2 Ctrl+Left", {0, kCtrlLeft}, 'n'},
        {"5 Ctrl+End", {0, kCtrlEnd}, 'n'},
        {"6 Ctrl+Right", {0, kCtrlRight}, 'n'},
        {"10 Ctrl+Enter", {10, 28}, 'n'},
        {"11 Home", {0, kHome}, 'n'},
        {"14 End", {0, kEnd}, 'n'},
        {"21 Esc", {27, 1}, 'n'},
        {"28 Right", {0, kRight}, 'n'},
        {"29 Left", {0, kLeft}, 'n'},
        {"18 Ins toggles it back", {0, kIns}, 'n'},
        {"8 Backspace", {8, 14}, 'i'},
        {"9 Tab", {9, 15}, 'i'},
        {"20 Ctrl+T", {20, 20}, 'i'},
        {"127 Del", {0, kDel}, 'i'},
        {"7 Ctrl+G beeps", {7, 34}, 'i'},
        {"12 Ctrl+Home beeps", {0, kCtrlHome}, 'i'},
        {"26 Ctrl+PgDn beeps", {0, 118}, 'i'},
        {"30 Up beeps", {0, kUp}, 'i'},
        {"31 Down beeps", {0, kDown}, 'i'},
        {"no-meaning PgUp beeps", {0, kPgUp}, 'i'},
        {"F1 does nothing", {0, kF1}, 'i'},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EditorRig rig(25, 80);
        rig.keyboard.type("abcdefgh").extended(kHome).extended(kRight).extended(kRight);
        rig.keyboard.extended(kRight).extended(kRight).extended(kIns);
        rig.keyboard.key(c.key.character, c.key.scanCode).type("\r");
        editLine(rig.console);
        const std::string shapes = rig.keyboard.shapes();
        // Eight letters, Home, four Rights, Ins, the key of the case and Enter make 16 reads, and
        // each left one entry. The indexes below rely on this count, so it is asserted and not
        // just expected.
        ASSERT_EQ(shapes.size(), 16u);
        // Ins is the 14th key, and its entry, at index 13, was noted before it took effect.
        // Entries 0 to 13 must therefore all show the normal shape. Index 14 shows the effect of
        // Ins and index 15 that of the case's key.
        EXPECT_EQ(shapes.substr(0, 14), std::string(14, 'n'))
            << "every line starts in overwrite mode";
        EXPECT_EQ(shapes[14], 'i') << "Ins shows the insert shape at the next wait";
        EXPECT_EQ(shapes[15], c.modeAfter);
        EXPECT_FALSE(rig.display.cursorVisible()) << "the line is returned with the cursor hidden";
    }
}

// When a character lands in column 10, a terminal may keep its cursor there until more text comes.
// The editor must instead show the cursor at column 1 of the next row, where the next character
// will go, whichever key brought it there.
TEST(LineEditor, CursorStaysOffThePendingWrap) {
    // A 10-column screen: "Q? " leaves 7 cells on row 1, so index 7 is the
    // first cell of row 2. Where the cursor is seen at the wait for Enter.
    struct Case {
        const char* label;
        const char* prompt;
        std::function<void(ScriptedKeyboard&)> keys;
        Wait expected;
        std::string line;
    };
    // Nearly every case ends with the cursor at index 7 after a 3-cell prompt, that is at row 2,
    // column 1. The Tab case has a 4-cell prompt: index 10 stands at row 2, column 5, and the 6
    // blanks up to index 16 fill that row, so the cursor goes to row 3. "Question? " takes all 10
    // columns, so there index 0 itself is the first cell of row 2.
    const Case kCases[] = {
        {"a character typed into the last column",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdefg"); },
         {2, 1, 'n'},
         "abcdefg"},
        {"Right onto the next row inside the line",
         "Q? ",
         [](ScriptedKeyboard& k) {
             // Seven Rights go from index 0 to 7 without typing anything, so the change of row
             // must come from the movement alone.
             k.type("abcdefghij").extended(kHome);
             for (int i = 0; i < 7; ++i) k.extended(kRight);
         },
         {2, 1, 'n'},
         "abcdefghij"},
        {"Right appending a blank into the last column",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdef").extended(kRight); },
         {2, 1, 'n'},
         "abcdef "},
        {"End",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdefg").extended(kHome).extended(kEnd); },
         {2, 1, 'n'},
         "abcdefg"},
        {"Ctrl+Right over the last word",
         "Q? ",
         [](ScriptedKeyboard& k) {
             // The first jump goes to index 4 and the second, with no word left, to the end at
             // index 7.
             k.type("abc efg").extended(kHome).extended(kCtrlRight).extended(kCtrlRight);
         },
         {2, 1, 'n'},
         "abc efg"},
        {"Ctrl+Right onto a word starting the next row",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdef ghi").extended(kHome).extended(kCtrlRight); },
         {2, 1, 'n'},
         "abcdef ghi"},
        {"Backspace from the next row",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdefgh").key(8, 14); },
         {2, 1, 'n'},
         "abcdefg"},
        {"Del shortening the line to the last column",
         "Q? ",
         [](ScriptedKeyboard& k) { k.type("abcdefgh").extended(kLeft).extended(kDel); },
         {2, 1, 'n'},
         "abcdefg"},
        {"Ctrl+End cutting the line at the last column",
         "Q? ",
         [](ScriptedKeyboard& k) {
             // Three Lefts go from index 10 to 7. Erasing from there removes "hij" on row 2 and
             // leaves the cursor at the end of a line that exactly fills row 1.
             k.type("abcdefghij").extended(kLeft).extended(kLeft).extended(kLeft).type("\x05");
         },
         {2, 1, 'n'},
         "abcdefg"},
        {"Tab filling the row",
         "Q?  ",
         [](ScriptedKeyboard& k) { k.type("abcdefghij\t"); },
         {3, 1, 'n'},
         "abcdefghij      "},
        {"a prompt that fills its row: editing starts on the next row",
         "Question? ",
         [](ScriptedKeyboard&) {},
         {2, 1, 'n'},
         ""},
        {"Esc back to a start cell on the next row",
         "Question? ",
         [](ScriptedKeyboard& k) { k.type("abcdefghijkl").key(27, 1); },
         {2, 1, 'n'},
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EditorRig rig(6, 10);
        rig.console.writeText(c.prompt);
        c.keys(rig.keyboard);
        // The pause makes the editor wait after the keys of the case, so that their effect is on
        // the display when the read of Enter is noted.
        rig.keyboard.pause().type("\r");
        EXPECT_EQ(editLine(rig.console), c.line);
        ASSERT_FALSE(rig.keyboard.waits.empty());
        const Wait& last = rig.keyboard.waits.back();
        EXPECT_EQ(last.row, c.expected.row);
        EXPECT_EQ(last.column, c.expected.column);
        EXPECT_EQ(last.shape, c.expected.shape);
    }
}

// The text grows past the window while the cursor stands in the middle of it, so the scroll is
// caused by the tail and not by the cursor. The editor must move its idea of where the line starts
// up by one row as well, or later keys would be drawn one row too low.
TEST(LineEditor, InsertThatPushesTheTailPastTheWindowBottomScrollsAndKeepsTheCursor) {
    EditorRig rig(4, 10);  // text window rows 1 to 3
    printTo(rig.console, "one");
    printTo(rig.console, "two");
    rig.console.writeText("Q? ");
    // "abcdefg" fills row 3 and scrolls; ten inserted at the start fill row 3
    // again; the eleventh pushes "g" below the window bottom.
    rig.keyboard.type("abcdefg").extended(kHome).extended(kIns).type("0123456789").pause();
    // With Z the line has 18 characters: 7 on the prompt's row, 10 on the next and "g" on a third.
    // Z is at index 10, so the cursor goes to index 11, the fifth cell of the second row. End and
    // W then show that the end of the line is also found at its new place.
    rig.keyboard.type("Z").pause().extended(kEnd).type("W\r");
    EXPECT_EQ(editLine(rig.console), "0123456789ZabcdefgW");
    EXPECT_EQ(rig.row(1), "Q? 0123456");
    EXPECT_EQ(rig.row(2), "789Zabcdef");
    EXPECT_EQ(rig.row(3), "gW");
    const std::vector<Wait>& waits = rig.keyboard.waits;
    ASSERT_GE(waits.size(), 3u);
    // End, W and Enter are read after Z, so the third entry from the back was noted right after Z
    // went in.
    const Wait& afterZ = waits[waits.size() - 3];
    EXPECT_EQ(afterZ.row, 2) << "the line moved up with the scroll, the cursor with it";
    EXPECT_EQ(afterZ.column, 5);
    EXPECT_EQ(afterZ.shape, 'i');
    EXPECT_EQ(rig.display.bellsSoFar(), 0);
}

// Ctrl+T shows the key line on the bottom row, outside the text window, and a second press takes
// it away. Neither press may move the cursor, alter the answer or beep.
TEST(LineEditor, CtrlTShowsTheKeyLineWithoutTouchingTheLine) {
    EditorRig rig(25, 80);
    rig.console.writeText("Q? ");
    rig.keyboard.type("ab").extended(kLeft).type(
        "\x14"
        "X\r");
    EXPECT_EQ(editLine(rig.console), "aX");
    EXPECT_EQ(rig.row(25),
              "1       2       3       4       5       6       7       8       9       10");
    const std::vector<Wait>& waits = rig.keyboard.waits;
    ASSERT_GE(waits.size(), 2u);
    // This entry was noted at the read of X, right after Ctrl+T: the prompt takes 3 columns and
    // the cursor is at index 1, hence column 5.
    EXPECT_EQ(waits[waits.size() - 2].column, 5) << "the cursor stays on the line";
    EXPECT_EQ(waits[waits.size() - 2].row, 1);
    EXPECT_EQ(rig.row(1), "Q? aX");

    rig.console.lineEnd();
    rig.console.writeText("R? ");
    // The key line was switched on during the previous editLine call. That one press now removes
    // it shows that its state is kept between lines and not started anew for each.
    rig.keyboard.type("\x14\r");
    EXPECT_EQ(editLine(rig.console), "");
    EXPECT_EQ(rig.row(25), "") << "pressed again, the row is blanked";
    EXPECT_EQ(rig.display.bellsSoFar(), 0);
}

// The same 20 characters give different lines depending on how they arrive. Together, the 16 b's
// would make 256 and are refused with one beep, and then "cccc" fits. One by one, 15 b's bring the
// line to 255, and the last b and the four c's beep separately, 5 in all.
TEST(LineEditor, TypedCharactersGoInByGroupsOf16) {
    // In insert mode at 240 characters, 16 typed together would pass 255 and
    // are refused whole; 4 more after them fit. Typed one by one, 15 go in.
    const std::string line240(240, 'a');
    const std::string burst = std::string(16, 'b') + "cccc";
    struct Case {
        const char* label;
        bool redirected;
        bool oneByOne;
        std::string line;
        int beeps;
    };
    const Case kCases[] = {
        {"typed ahead at the keyboard", false, false, "cccc" + line240, 1},
        {"typed one by one", false, true, std::string(15, 'b') + line240, 5},
        {"read from a redirected input", true, false, "cccc" + line240, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ConsoleRig rig(25, 80);
        rig.console.clearScreen();
        if (c.redirected) {
            rig.redirect({.input = true, .output = false});
            rig.streams.input = line240 + "\x0b\x12" + burst + "\r";  // Ctrl+K Home, Ctrl+R Ins
        } else {
            // The pauses let the 240 characters and the mode change finish first, so that the
            // burst starts a new group and its first 16 characters are exactly the b's.
            rig.keyboard.type(line240).pause().extended(kHome).extended(kIns).pause();
            for (char ch : burst) {
                rig.keyboard.type(std::string(1, ch));
                // Without this pause the characters are still typed ahead, even though each is
                // handed over by a call of its own. The pause alone is what makes them single
                // groups.
                if (c.oneByOne) rig.keyboard.pause();
            }
            rig.keyboard.type("\r");
        }
        EXPECT_EQ(editLine(rig.console), c.line);
        EXPECT_EQ(rig.display.bellsSoFar(), c.beeps);
    }
}

// A redirected line taken from what is read ahead, by whole stretches of bytes
// that type themselves, against the same line read a byte at a time: every byte
// that is not such a byte (a control character, 0, 253, 254, 255 and the bytes
// around them) at every place within and across the stretches of sixteen bytes
// taken at once, with the line's groups going in or refused with their bells.
TEST(LineEditor, ARedirectedLineTakenInStretchesIsTheLineReadByteByByte) {
    // Everything in which the two ways of reading could differ: the line, the screen rows, the
    // bytes written out and how far the input was consumed.
    struct Outcome {
        std::string line;
        std::vector<std::string> rows;
        std::string output;
        std::size_t taken;
    };
    const auto edit = [](const std::string& input, bool readAhead, bool outputRedirected) {
        ConsoleRig rig(6, 40);
        rig.redirect({.input = true, .output = outputRedirected});
        rig.streams.input = input;
        // Selects the way of reading: with read-ahead offered the editor can take whole stretches,
        // without it the bytes come singly. Nothing else differs between the two runs.
        rig.streams.offersReadAhead = readAhead;
        rig.console.clearScreen();
        Outcome outcome;
        outcome.line = editLine(rig.console);
        for (int row = 1; row <= 6; ++row) outcome.rows.push_back(rig.row(row));
        outcome.output = rig.streams.allOutput();
        // The position shows that taking a stretch consumes no more of the input than single reads
        // do. Bytes taken too far would be missing from the next line read.
        outcome.taken = rig.streams.inputPosition;
        return outcome;
    };
    std::string letters;
    for (int i = 0; letters.size() < 300; ++i) letters += static_cast<char>('a' + i % 26);
    // Bytes that end a stretch: typed control characters, editing codes (Tab,
    // Backspace, Home, Ins, Esc, Right), 0 typed as 254, 253 dropped, and the
    // bytes 31, 32, 126, 127, 128, 252, 254 and 255 at the edges of the classes.
    const std::string kBytes(
        "\x01\x04\x1a\x09\x08\x0b\x12\x1b\x1c\x00\xfd\x1f\x20\x7e\x7f\x80\xfc\xfe\xff", 19);
    // The length 19 is passed along with the literal because it contains a 0 byte: without it the
    // string would end there and hold only the nine bytes before it.
    for (const char byte : kBytes) {
        // Places 0 to 34 cover two whole stretches of 16 and a little more, so the byte stands at
        // the beginning, inside and at the end of a stretch as well as just after one.
        for (std::size_t at = 0; at <= 34; ++at) {
            // Short of the limit, where groups go in, and past it, where they are refused.
            for (const std::size_t before : {at, 240 + at}) {
                // The byte comes twice, with 40 letters between, so the second one is met after
                // reading has resumed. With 240 or more letters in front, those 40 would pass 255,
                // which brings in refused groups and their bells.
                const std::string input =
                    letters.substr(0, before) + byte + letters.substr(0, 40) + byte + "xy\n";
                for (const bool outputRedirected : {false, true}) {
                    // The byte is made unsigned first: where char is signed, 253 would otherwise
                    // appear in the trace as -3.
                    SCOPED_TRACE("byte " + std::to_string(static_cast<std::uint8_t>(byte)) +
                                 " after " + std::to_string(before) +
                                 (outputRedirected ? ", output redirected" : ""));
                    const Outcome byStretch = edit(input, true, outputRedirected);
                    const Outcome byByte = edit(input, false, outputRedirected);
                    EXPECT_EQ(byStretch.line, byByte.line);
                    EXPECT_EQ(byStretch.rows, byByte.rows);
                    EXPECT_EQ(byStretch.output, byByte.output);
                    EXPECT_EQ(byStretch.taken, byByte.taken);
                }
            }
        }
    }
}

// The position must not depend on where the cursor was in the line. With 11 letters after the
// prompt, 7 stand on row 1 and 4 on row 2, so the cell after the text is row 2, column 5, although
// Home and two Rights have left the cursor at index 2.
TEST(LineEditor, RunEndsRightAfterTheText) {
    // "*Break*" and the report are written at the display's cursor record; it
    // must stand on the cell after the text, also when that cell begins a row.
    struct Case {
        const char* label;
        bool redirected;
        std::string typed;  // from the keyboard (Ctrl+C added) or the input
        int row;
        int column;
    };
    const Case kCases[] = {
        {"Ctrl+C at the end of a short line", false, "abc", 1, 7},
        {"Ctrl+C from Home on a short line", false, "abc\x0b", 1, 7},
        {"Ctrl+C at the end of a line filling the row", false, "abcdefg", 2, 1},
        {"Ctrl+C from Home on a line filling the row", false, "abcdefg\x0b", 2, 1},
        {"Ctrl+C from inside a line over two rows", false, "abcdefghijk\x0b\x1c\x1c", 2, 5},
        {"input ending with the cursor at Home", true, "abcdefg\x0b", 2, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ConsoleRig rig(6, 10);
        rig.console.clearScreen();
        rig.console.writeText("Q? ");
        if (c.redirected) {
            rig.redirect({.input = true, .output = false});
            // The input has no line end, so it runs out in the middle of the line. That ends the
            // run as a fatal error with the code inputPastEndOfFile, not as an interrupt.
            rig.streams.input = c.typed;
        } else {
            rig.keyboard.type(c.typed).type("\x03");
        }
        try {
            editLine(rig.console);
            ADD_FAILURE() << "the line was returned";
        } catch (const RunEnding& ending) {
            EXPECT_EQ(ending.kind,
                      c.redirected ? RunEnding::Kind::fatal : RunEnding::Kind::interrupted);
            if (c.redirected) {
                EXPECT_EQ(ending.code, error::inputPastEndOfFile);
            }
        }
        EXPECT_EQ(rig.console.state().cursorRow, c.row);
        EXPECT_EQ(rig.console.state().cursorColumn, c.column);
        // The console's state and the display's record are kept separately, so both are checked:
        // moving only one of them would still put the next text in the wrong place.
        EXPECT_EQ(rig.display.recordRow(), c.row);
        EXPECT_EQ(rig.display.recordColumn(), c.column);
    }
}

// With character 0 the scan code decides, otherwise mostly the character does. Several keys share
// one code: Esc becomes 21, the code of Ctrl+U, and Ctrl+Break becomes 3, that of Ctrl+C. The kind
// keeps equal numbers apart: Del is editing code 127, while a typed 127 is a character. A key of
// kind noMeaning, such as PgUp, beeps in the editor, whereas an ignored one is dropped silently.
TEST(KeyTranslation, CodesAndKindsOfKeys) {
    using Kind = EditorKey::Kind;
    struct Case {
        const char* label;
        std::uint8_t character, scanCode;
        EditorKey expected;
    };
    const Case kCases[] = {
        {"Ctrl+Break", 0, 0, {Kind::editingCode, 3}},
        {"Esc", 27, 1, {Kind::editingCode, 21}},
        {"Ctrl+B", 2, 48, {Kind::editingCode, 2}},
        {"Ctrl+Z is typed", 26, 44, {Kind::character, 26}},
        {"Ctrl+\\", 28, 43, {Kind::editingCode, 28}},
        {"Ctrl+_", 31, 12, {Kind::editingCode, 31}},
        {"F10", 0, 68, {Kind::functionKey, 10}},
        {"F11", 0, 133, {Kind::functionKey, 11}},
        {"Shift+F1", 0, 84, {Kind::noMeaning, 0}},
        {"Alt+F12", 0, 140, {Kind::noMeaning, 0}},
        {"Alt+M", 0, 50, {Kind::noMeaning, 0}},
        {"Alt+=", 0, 131, {Kind::noMeaning, 0}},
        {"Ctrl+PgUp", 0, 132, {Kind::noMeaning, 0}},
        {"Ctrl+PgDn", 0, 118, {Kind::editingCode, 26}},
        {"Del", 0, 83, {Kind::editingCode, 127}},
        {"Ctrl+Backspace's 127 is typed", 127, 14, {Kind::character, 127}},
        {"253 is dropped", 253, 0, {Kind::ignored, 0}},
        {"255 is typed", 255, 0, {Kind::character, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(translateKey(c.character, c.scanCode), c.expected);
    }
}

}  // namespace
}  // namespace velmor::testing
