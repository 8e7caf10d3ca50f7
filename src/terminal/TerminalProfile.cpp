// The decisions about the terminal, one row a kind of terminal; the first row
// that matches decides.
//
// The keypad's mode. In application mode (ESC =), rxvt-unicode, st and the
// Linux console send SS3 p to SS3 y for the keypad's keys whether NumLock is on
// or off, so the cursor keys of a keypad with NumLock off would type digits,
// and nothing tells the two apart. In the keypad's normal mode (ESC >) every
// terminal sends the cursor and editing keys with NumLock off and the digits
// with it on (st sends the editing functions Ins and Del as CSI 4 h and CSI P
// there, which the key decoder knows). tmux keeps the terminal around it in
// application mode and translates the keypad itself, so what reaches the run
// does not depend on the mode asked for, except that keypad Enter is LF in the
// normal mode (LF is Enter too, so nothing is lost either way):
//
//   terminal                      normal mode               application mode
//   xterm, VTE, kitty, alacritty  nothing                   nothing
//   rxvt-unicode, st              nothing                   keypad cursor keys type digits
//   Linux console                 nothing                   keypad cursor keys type digits
//   GNU screen                    as the terminal around it (it passes the mode on)
//   tmux                          nothing                   nothing
//
// So the keypad is left in its normal mode, as line editors leave it (sent at
// the take-over, in case an earlier program left application mode behind), and
// application mode is asked for only inside tmux: TERM tmux*, or screen* with
// TMUX set (tmux's other TERM; GNU screen sets no TMUX), as it always was.
//
// The cursor's shape (the insert mode's block, the normal underline) is set
// only while the keys come from the terminal, and the end gives back what the
// terminal had. Where the terminal can say what it has, the style is asked for
// (DECRQSS, fenced by the device attributes) and given back; the reset to the
// terminal's default is sent only where the shape was set and the style could
// not be learned. GNU screen passes a DCS string's text on to the terminal
// around it, which would print it, so nothing can be asked there; and it passes
// the shape on, so a shape set under it would stay on the outer terminal with
// no way to know what to give back (its reset blinks in xterm). Under GNU
// screen, then, insert mode shows on the screen only by its effect, as
// characters pushed aside. rxvt answers the device attributes but never
// DECRQSS; its default is the steady block. The Linux console answers no
// DECRQSS, reads ESC P as a palette's start, and has a reset of its own.
//
// The form. A terminal that cannot place the cursor (TERM dumb, or an entry
// without cup: a text editor's shell buffer, a serial line, a log, a screen
// reader) is given lines. A TERM whose entry cannot be found is taken to be a
// terminal of the usual kind, as is a missing TERM: nearly every terminal
// today places the cursor as the renderer asks.
#include "terminal/TerminalProfile.h"

#include <string_view>

namespace velmor {
namespace {

// What a row asks of the facts.
enum class Match : std::uint8_t {
    termPrefix,            // TERM starts with the row's text
    termPrefixInsideTmux,  // the same, and TMUX is set, but not STY
    entryWithoutCup,       // the entry was found and cannot place the cursor
    termUnset,             // TERM is unset or empty
    anyTerminal,           // every terminal not matched above
};

struct ProfileRow {
    const char* name;
    Match match;
    std::string_view termPrefix;
    TerminalForm form;
    KeypadMode keypad;
    CursorShapes shapes;
    bool linuxConsole;
};

constexpr auto kNumeric = KeypadMode::numeric;
constexpr auto kApplication = KeypadMode::application;

// clang-format off
constexpr ProfileRow kRows[] = {
    // name               match                          TERM      form                  keypad        cursor shapes                   Linux console
    {"dumb",              Match::termPrefix,             "dumb",   TerminalForm::lines,  kNumeric,     CursorShapes::untouched,        false},
    {"no cursor address", Match::entryWithoutCup,        "",       TerminalForm::lines,  kNumeric,     CursorShapes::untouched,        false},
    {"tmux",              Match::termPrefix,             "tmux",   TerminalForm::screen, kApplication, CursorShapes::askedFor,         false},
    {"tmux as screen",    Match::termPrefixInsideTmux,   "screen", TerminalForm::screen, kApplication, CursorShapes::askedFor,         false},
    {"GNU screen",        Match::termPrefix,             "screen", TerminalForm::screen, kNumeric,     CursorShapes::untouched,        false},
    {"rxvt",              Match::termPrefix,             "rxvt",   TerminalForm::screen, kNumeric,     CursorShapes::steadyBlockBack,  false},
    {"Linux console",     Match::termPrefix,             "linux",  TerminalForm::screen, kNumeric,     CursorShapes::reset,            true},
    {"no TERM",           Match::termUnset,              "",       TerminalForm::screen, kNumeric,     CursorShapes::reset,            false},
    {"any other",         Match::anyTerminal,            "",       TerminalForm::screen, kNumeric,     CursorShapes::askedFor,         false},
};
// clang-format on

bool matches(const ProfileRow& row, const TerminalFacts& facts) {
    const std::string_view term = facts.term;
    switch (row.match) {
    case Match::termPrefix: return term.starts_with(row.termPrefix);
    case Match::termPrefixInsideTmux:
        return facts.tmuxSet && !facts.screenSet && term.starts_with(row.termPrefix);
    case Match::entryWithoutCup: return facts.entry && !facts.entry->placesCursor;
    case Match::termUnset: return term.empty();
    case Match::anyTerminal: return true;
    }
    return false;
}

}  // namespace

TerminalProfile decideTerminalProfile(const TerminalFacts& facts) {
    TerminalProfile profile;
    profile.utf8 = facts.utf8Locale;
    if (facts.entry) profile.keyStrings = facts.entry->keys;
    for (const ProfileRow& row : kRows) {
        if (!matches(row, facts)) continue;
        profile.form = row.form;
        profile.keyboard = KeyboardTakeOver{row.keypad, row.shapes};
        profile.linuxConsole = row.linuxConsole;
        break;
    }
    return profile;
}

}  // namespace velmor
