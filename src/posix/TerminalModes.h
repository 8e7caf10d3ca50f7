#pragma once
// The terminal's modes for the run: set when the run takes the terminal, given
// back at every end, and given back and taken again around a stop.
#include <termios.h>

#include <cstdint>

namespace velmor {

enum class TerminalModeKind : std::uint8_t {
    // The keys come from the terminal: raw mode (no echo, no line buffering, no
    // signal keys, no flow control, no CR/LF translation).
    rawKeyboard,
    // The keys come from a redirected standard input while the terminal is the
    // screen: only the echo is off, so nothing typed meanwhile is drawn into the
    // screen; the signal keys stay on, and what is typed stays queued for the
    // shell. A process in the background of its terminal leaves the modes alone.
    echoOff,
};

// The system calls of the modes, so a test can watch them.
class ModeCalls {
public:
    virtual ~ModeCalls() = default;
    virtual int get(int fd, termios* modes);
    virtual int set(int fd, const termios* modes);  // TCSANOW, again after EINTR
    // The terminal's foreground process group is another one (the run is in the
    // background).
    virtual bool inBackground(int fd);
    static ModeCalls& system();
};

class TerminalModes {
public:
    // fd: the terminal; found: its modes as read at start. Sets the run's modes and
    // registers the ones found with the crash path. Writes nothing to the terminal.
    // Taking the terminal from a background process group stops the process
    // (SIGTTOU) until it is in the foreground: a run started with `&` does not take
    // the keyboard from the shell.
    TerminalModes(int fd, const termios& found, TerminalModeKind kind,
                  ModeCalls& calls = ModeCalls::system());
    // Gives the modes found back (echo off: only while the modes are still the
    // run's; the shell may have set its own during a stop).
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    bool active() const { return active_; }

    // Around a stop: the modes found, then, once the process goes on, the run's
    // again (echo off only in the foreground: continued in the background the run
    // leaves the shell's modes alone).
    void giveBackForStop();
    void takeAgain();

    // The raw form of the given modes, and the given modes without echo.
    static termios rawFrom(const termios& original);
    static termios echoOffFrom(const termios& original);

private:
    void giveBack();

    int fd_;
    TerminalModeKind kind_;
    ModeCalls& calls_;
    termios found_;
    termios set_{};
    bool active_ = false;
    bool held_ = false;  // the run's modes are on the terminal now
};

}  // namespace velmor
