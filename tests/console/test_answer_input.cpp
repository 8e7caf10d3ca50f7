// Answer input: the field rules, the question's layout with "Redo from start",
// and standard input and output that are not the console.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "runend/RunEnd.h"
#include "support/ConsoleRig.h"

namespace velmor::testing {
namespace {

TEST(FieldRules, TakeOneTextField) {
    struct Case {
        const char* label;
        std::string line;
        bool accepted;
        std::string answer;
    };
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
    PcKey readKey() override {
        seen.push_back({display->cursorVisible(), display->cursorShape(), display->recordRow(),
                        display->recordColumn()});
        return ScriptedKeyboard::readKey();
    }
    const Display* display = nullptr;
    std::vector<Seen> seen;
};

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

    ASSERT_EQ(keyboard.seen.size(), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.label);
        const CursorWatchingKeyboard::Seen& seen = keyboard.seen[i];
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.shape, c.insertShape ? console.state().insertCursorShape
                                            : console.state().normalCursorShape);
        EXPECT_EQ(seen.row, 1);
        EXPECT_EQ(seen.column, c.column);
    }
}

TEST(Ask, RefusedLineIsFollowedByAnEmptyRowTheMessageAndThePromptAgain) {
    ConsoleRig rig(8, 40);
    rig.console.clearScreen();
    rig.keyboard.type("red,blue\r").type("\"red,blue\"\r");
    const TextValue answer = rig.console.ask(TextValue::fixed("Keyword 1"));
    EXPECT_EQ(answer.bytes(), "red,blue");
    EXPECT_EQ(rig.row(1), "Keyword 1? red,blue");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.row(3), "Redo from start");
    EXPECT_EQ(rig.row(4), "Keyword 1? \"red,blue\"");
    EXPECT_EQ(rig.console.state().cursorRow, 5);
}

TEST(Ask, RedirectedStreamsGiveTheTranscript) {
    ConsoleRig rig(25, 80);
    rig.redirect(true, true);
    rig.streams.input = "a,b\r\n  \"x, y\"  \nlast\rnext";
    rig.console.clearScreen();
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
        ConsoleRig rig(25, 80);
        rig.redirect(true, false);
        rig.streams.input = c.input;
        rig.console.clearScreen();
        for (const std::string& expected : c.lines)
            EXPECT_EQ(rig.console.ask(TextValue::fixed("Q")).bytes(), expected);
    }
}

TEST(Ask, InputEndingBeforeTheLineDoesRaises62) {
    for (const char* input : {"", "partial"}) {
        SCOPED_TRACE(input);
        ConsoleRig rig(25, 80);
        rig.redirect(true, false);
        rig.streams.input = input;
        rig.console.clearScreen();
        try {
            rig.console.ask(TextValue::fixed("Q"));
            ADD_FAILURE() << "no error raised";
        } catch (const RunEnding& ending) {
            EXPECT_EQ(ending.kind, RunEnding::Kind::fatal);
            EXPECT_EQ(ending.code, 62);
        }
        EXPECT_EQ(rowString(rig.display, 1).substr(0, 3 + std::strlen(input)),
                  std::string("Q? ") + input)
            << "the typed text is echoed";
    }
}

TEST(Ask, AnswerTypedAtTheKeyboardWithOutputRedirectedIsWrittenOnceAtEnter) {
    ConsoleRig rig(25, 80);
    rig.redirect(false, true);
    rig.console.clearScreen();
    rig.keyboard.type("abd").key(8, 14).type("c\r");
    EXPECT_EQ(rig.console.ask(TextValue::fixed("Title")).bytes(), "abc");
    EXPECT_EQ(rig.streams.allOutput(), "Title? abc\r\n");
    EXPECT_EQ(rig.row(1), "abc") << "the echo goes to the screen only";
    EXPECT_EQ(rig.console.state().cursorRow, 2) << "and the screen gets its own line end";
}

TEST(Ask, NoRoomForTheAnswerShowsTheMessageAndAsksAgain) {
    ConsoleRig rig(10, 40);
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

}  // namespace
}  // namespace velmor::testing
