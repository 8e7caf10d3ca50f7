// What the system decides about a terminal from what TERM, TMUX, the locale and the
// terminal's entry say.
#include "terminal/TerminalProfile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmor {
namespace {

// The rows below run as one table, and a new kind of terminal needs a new row in it rather than a
// new test.
TEST(TerminalProfile, EachKindOfTerminalGetsItsRow) {
    TerminfoEntry placing;
    placing.placesCursor = true;
    TerminfoEntry notPlacing;
    notPlacing.placesCursor = false;

    constexpr auto kScreen = TerminalForm::screen;
    constexpr auto kLines = TerminalForm::lines;
    constexpr auto kNumeric = KeypadMode::numeric;
    constexpr auto kApplication = KeypadMode::application;
    constexpr auto kAsked = CursorShapes::askedFor;
    struct Case {
        const char* label;
        const char* term;
        bool tmux;
        // nullopt means that no entry was found, which is not the same as an entry whose
        // placesCursor is false: "myterm" without an entry still gets the screen form, while
        // "printer" with a non-placing entry gets lines.
        std::optional<TerminfoEntry> entry;
        TerminalForm form;
        KeypadMode keypad;
        CursorShapes shapes;
        bool linuxConsole;
        // Stands last and has a default, so a row may leave it out; the one row that sets it is
        // GNU screen started in a tmux pane.
        bool screenSession = false;  // STY is set
    };
    // Several rows differ in one input only, to show which one decides. "screen-256color" with
    // TMUX set has the application keypad and the asked-for shapes, but with STY set as well it
    // has the numeric keypad and untouched shapes, so STY outweighs TMUX. "xterm-256color" stays
    // numeric even with TMUX set.
    const Case kCases[] = {
        // Topic: terminals that place the cursor.
        {"xterm", "xterm-256color", false, placing, kScreen, kNumeric, kAsked, false},
        {"st", "st-256color", false, placing, kScreen, kNumeric, kAsked, false},
        {"xterm inside tmux's TMUX (ssh from a pane)", "xterm-256color", true, placing, kScreen,
         kNumeric, kAsked, false},
        {"tmux", "tmux-256color", true, placing, kScreen, kApplication, kAsked, false},
        {"tmux over ssh (no TMUX)", "tmux-256color", false, placing, kScreen, kApplication, kAsked,
         false},
        {"tmux's screen TERM", "screen-256color", true, placing, kScreen, kApplication, kAsked,
         false},
        {"rxvt-unicode", "rxvt-unicode-256color", false, placing, kScreen, kNumeric,
         CursorShapes::steadyBlockBack, false},
        {"GNU screen: the shape never set", "screen.xterm-256color", false, placing, kScreen,
         kNumeric, CursorShapes::untouched, false},
        {"GNU screen started in a tmux pane", "screen-256color", true, placing, kScreen, kNumeric,
         CursorShapes::untouched, false, true},
        {"Linux console", "linux", false, placing, kScreen, kNumeric, CursorShapes::reset, true},
        {"an entry not found: the usual kind", "myterm", false, std::nullopt, kScreen, kNumeric,
         kAsked, false},
        {"no TERM", "", false, std::nullopt, kScreen, kNumeric, CursorShapes::reset, false},
        // Topic: terminals that cannot place the cursor get lines.
        {"dumb", "dumb", false, notPlacing, kLines, kNumeric, CursorShapes::untouched, false},
        {"dumb without an entry", "dumb", false, std::nullopt, kLines, kNumeric,
         CursorShapes::untouched, false},
        {"an entry without cup", "printer", false, notPlacing, kLines, kNumeric,
         CursorShapes::untouched, false},
    };
    for (const Case& c : kCases) {
        // Names the row in a failure message; the EXPECT checks don't stop the loop, so the later
        // rows still run.
        SCOPED_TRACE(c.label);
        const TerminalProfile profile =
            decideTerminalProfile({c.term, c.tmux, true, c.entry, c.screenSession});
        EXPECT_EQ(profile.form, c.form);
        EXPECT_EQ(profile.keyboard.keypad, c.keypad);
        EXPECT_EQ(profile.keyboard.cursorShapes, c.shapes);
        EXPECT_EQ(profile.linuxConsole, c.linuxConsole);
    }
}

TEST(TerminalProfile, TheEntrysKeysAndTheLocaleGoWithIt) {
    TerminfoEntry entry;
    entry.placesCursor = true;
    // A hex escape takes in every hex digit after it, so these literals work because '[' and 'O'
    // are not hex digits.
    entry.keys = {{TerminfoKey::kich1, "\x1b[2~"}, {TerminfoKey::kf1, "\x1bOP"}};
    const TerminalProfile utf8 = decideTerminalProfile({"xterm", false, true, entry});
    EXPECT_EQ(utf8.keyStrings, entry.keys);
    EXPECT_TRUE(utf8.utf8);
    // Without an entry there are no key strings to hand on, and the third value alone turns utf8
    // off.
    const TerminalProfile latin = decideTerminalProfile({"xterm", false, false, std::nullopt});
    EXPECT_TRUE(latin.keyStrings.empty());
    EXPECT_FALSE(latin.utf8);
}

}  // namespace
}  // namespace velmor
