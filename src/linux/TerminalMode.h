#pragma once
// Raw mode on the terminal for the run, given back when the guard ends: no echo,
// no line buffering, no signal keys, no flow control, no CR/LF translation, and
// the keypad in application mode (so keypad Enter is told from Ctrl+J).
#include <termios.h>

#include <string>

namespace velmor {

class TerminalMode {
public:
    // Saves the terminal's modes and switches raw mode on. crashRestore: the
    // bytes that, besides the keypad mode, give the terminal back if the process
    // crashes (the display's part); they are registered with the crash path
    // together with the saved modes. Does nothing when fd is not a terminal.
    TerminalMode(int fd, std::string crashRestore);
    // Gives the saved modes back; the crash path keeps only the display's bytes.
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    bool active() const { return active_; }

    // The raw form of the given modes (exposed for tests).
    static termios rawFrom(const termios& original);

private:
    int fd_;
    std::string crashRestore_;
    std::string crashRestoreWithKeypad_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace velmor
