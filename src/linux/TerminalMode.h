#pragma once
// The terminal's modes for the run, given back when the guard ends, and what the
// keyboard asks of the terminal while it reads keys from it.
#include <termios.h>

#include <cstdint>
#include <string>

#include "linux/TerminalKeyboard.h"
#include "terminal/TerminalRenderer.h"

namespace velmor {

enum class TerminalModeKind : std::uint8_t {
    // The keys come from the terminal: raw mode (no echo, no line buffering, no
    // signal keys, no flow control, no CR/LF translation). The keyboard's reads
    // are woken by the interrupting signals (setKeyboardWake).
    rawKeyboard,
    // The keys come from a redirected standard input while the terminal is the
    // screen: only the echo is off, so nothing typed meanwhile is drawn into the
    // screen; the signal keys stay on, and what is typed stays queued for the
    // shell. A process in the background of its terminal leaves the modes alone.
    echoOff,
};

class TerminalMode {
public:
    // Saves the terminal's modes and sets the run's. crashRestore: the display's
    // bytes that give the terminal back if the process crashes or is stopped;
    // they are registered with the crash path together with the saved modes.
    // Writes nothing to the terminal (the renderer's take-over sends the
    // keypad's mode with the first frame). Does nothing when fd is not a
    // terminal.
    TerminalMode(int fd, TerminalModeKind kind, std::string crashRestore);
    // Gives the saved modes back; the crash path keeps only the display's bytes.
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    bool active() const { return active_; }
    TerminalModeKind kind() const { return kind_; }
    // In raw mode: the bytes that were typed before it and still waited when it was set,
    // with the cooked modes that translated them.
    CookedTypeAhead typedBeforeRawMode() const { return typedBefore_; }

    // The raw form of the given modes (exposed for tests).
    static termios rawFrom(const termios& original);
    // The given modes without echo.
    static termios echoOffFrom(const termios& original);

private:
    int fd_;
    TerminalModeKind kind_;
    std::string crashRestore_;
    termios saved_{};
    termios set_{};
    bool active_ = false;
    CookedTypeAhead typedBefore_;
};

// What the keyboard asks of the terminal while the run reads keys from it, from
// the environment (TERM, TMUX); see the comment at its definition for the
// keypad's mode and the cursor's shape.
KeyboardTakeOver keyboardTakeOverFromEnvironment();

}  // namespace velmor
