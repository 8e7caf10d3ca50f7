#pragma once
// The terminal the run is shown on and typed at, learned once at start-up, and
// everything the run does with it. The session decides (TerminalProfile) from what
// TERM, TMUX, the locale and the terminal's terminfo entry say, and from what the
// standard streams are; it owns the display, the keyboard and every mode it sets,
// and gives each back at every end, around a stop, and on the crash path.
//
// Where the screen is (by the first row that holds):
//   standard input and output both redirected (a batch run): nowhere. The display
//       shows nothing and the terminal is not touched at all: not opened, not
//       cleared, no mode changed, since nothing would ever be shown on it.
//   a terminal that cannot place the cursor (TerminalForm::lines): nowhere. The
//       dialogue runs as lines on standard output, as a redirected output shows it,
//       and the answers are the lines the terminal's own line mode hands over; no
//       escape byte is written and no mode is changed.
//   the controlling terminal (/dev/tty), when there is one.
//   standard output, when it is a terminal.
//   else nowhere.
// The keys come from the controlling terminal, else from standard input when it is a
// terminal. Every descriptor of a terminal that the run writes is its own and
// non-blocking, so that no write waits inside the system.
#include <termios.h>

#include <memory>
#include <string>

#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "platform/System.h"
#include "posix/TerminalDisplay.h"
#include "posix/TerminalKeyboard.h"
#include "posix/TerminalModes.h"
#include "posix/TerminfoFiles.h"
#include "posix/Waits.h"
#include "terminal/TerminalProfile.h"

namespace velmor {

class SignalSource;
class SystemParts;

// What the environment says about the terminal.
struct TerminalEnvironment {
    std::string term;    // TERM
    std::string tmux;    // TMUX
    std::string sty;     // STY (GNU screen's session)
    std::string locale;  // LC_ALL, else LC_CTYPE, else LANG: the first that is set
    TerminfoPlaces terminfo;
    static TerminalEnvironment fromProcess();
};

// What standard input and output are, asked once each: a terminal (its modes as
// found) or not.
struct StandardStreamFacts {
    bool inputTerminal = false;
    bool outputTerminal = false;
    termios inputModes{};
    termios outputModes{};
    static StandardStreamFacts fromProcess();
};

class TerminalSession final : public SessionEvents {
public:
    TerminalSession(Waits& waits, SystemParts& parts, SignalSource* signals,
                    const TerminalEnvironment& environment, const StandardStreamFacts& streams);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    Display& display() { return *display_; }
    Keyboard& keyboard() { return *keyboard_; }
    const TerminalProfile& profile() const { return profile_; }

    // What standard input and output are to the console: a terminal shown as lines
    // counts as redirected both ways.
    bool inputIsConsole() const { return inputIsConsole_; }
    bool outputIsConsole() const { return outputIsConsole_; }
    // The terminal's own echo has shown each typed answer and its line end on
    // standard output (lines, with both streams on the terminal).
    bool answersEchoed() const { return answersEchoed_; }

    // The run takes the terminal: raw mode when the keys come from it, only its echo
    // off when they come from a redirected standard input; nothing without a screen.
    void takeOver(KeySource keys);
    // The terminal's modes back.
    void giveBack();
    // Whether the keyboard's terminal has gone away (a read ended), or a key was
    // asked of a process that has no terminal.
    bool terminalGone() const;

    // What the waits hand on.
    void resized() override;
    void stop() override;
    void continued() override;
    void showScreen() override;

private:
    void openScreen(SystemParts& parts, const StandardStreamFacts& streams);

    Waits& waits_;
    SignalSource* signals_;
    TerminalProfile profile_;
    bool inputIsConsole_ = false;
    bool outputIsConsole_ = false;
    bool answersEchoed_ = false;

    int ttyFd_ = -1;     // the controlling terminal, opened by the session
    int screenFd_ = -1;  // the screen's own descriptor (ttyFd_, or one of its own)
    bool ownsScreenFd_ = false;
    int keyboardFd_ = -1;  // ttyFd_, standard input, or -1; never closed here
    termios keyboardModes_{};
    termios screenModes_{};
    std::unique_ptr<FdSink> sink_;
    std::unique_ptr<Display> display_;
    TerminalDisplay* terminalDisplay_ = nullptr;  // display_, when it is shown on a terminal
    std::unique_ptr<Keyboard> keyboard_;
    TerminalKeyboard* terminalKeyboard_ = nullptr;  // keyboard_, when it reads a terminal
    bool keyboardAsked_ = false;                    // a key was asked of no keyboard
    std::unique_ptr<TerminalModes> modes_;
};

}  // namespace velmor
