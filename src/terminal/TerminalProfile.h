#pragma once
// What the system decides about the terminal it runs on, once, at start-up, from
// what the environment and the terminal's terminfo entry say. Every part of the
// system that depends on which terminal this is reads the profile; nothing else
// looks at TERM. The decisions are one table (TerminalProfile.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/TerminalRenderer.h"
#include "terminal/Terminfo.h"

namespace velmor {

// What is known of the terminal before anything is decided.
struct TerminalFacts {
    std::string term;                    // TERM, empty when it is unset or empty
    bool tmuxSet = false;                // TMUX names a server (tmux sets it in its panes)
    bool utf8Locale = false;             // the locale's character set is UTF-8
    std::optional<TerminfoEntry> entry;  // TERM's compiled entry, when one was found
    // STY names a session of GNU screen (screen sets it in its windows): one
    // started in a tmux pane keeps that pane's TMUX.
    bool screenSet = false;
};

// How the dialogue is shown on the terminal.
enum class TerminalForm : std::uint8_t {
    // The 80x25 screen, drawn with the renderer's control sequences.
    screen,
    // Lines, as a redirected standard output shows them: a terminal that cannot
    // place the cursor gets no escape byte at all, and the answers are read as
    // the lines its own line mode hands over.
    lines,
};

struct TerminalProfile {
    TerminalForm form = TerminalForm::screen;
    // What the keyboard asks of the terminal while the keys come from it.
    KeyboardTakeOver keyboard;
    // The Linux console: its own cursor shapes (CSI ? N c) and intense colours.
    bool linuxConsole = false;
    // Glyphs as UTF-8; else bytes 32-126 as themselves and others as '?'.
    bool utf8 = true;
    // The key strings the terminal's entry names; each is that key.
    std::vector<KeyString> keyStrings;
};

TerminalProfile decideTerminalProfile(const TerminalFacts& facts);

}  // namespace velmor
