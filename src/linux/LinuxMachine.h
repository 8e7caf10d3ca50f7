#pragma once
// The host for main: the controlling terminal as display and keyboard (with no
// controlling terminal, standard output as display when it is a terminal),
// standard input and output, the working directory as drive C:, and the signals. One
// instance per process; its destructor gives back everything it took (the
// terminal's modes, the signal dispositions), in that order.
#include <memory>
#include <string>

#include "linux/LinuxSystem.h"
#include "linux/PosixDisk.h"
#include "linux/PosixStreams.h"
#include "linux/TerminalDisplay.h"
#include "platform/Machine.h"

namespace velmor {

class LinuxMachine {
public:
    LinuxMachine();
    ~LinuxMachine();
    LinuxMachine(const LinuxMachine&) = delete;
    LinuxMachine& operator=(const LinuxMachine&) = delete;

    Machine& machine() { return machine_; }
    // The controlling terminal (/dev/tty), or -1 when the process has none.
    int ttyFd() const { return ttyFd_; }
    // The terminal the screen is shown on: the controlling terminal, else
    // standard output when it is a terminal; -1 when the screen is not shown.
    int displayFd() const { return displayFd_; }

private:
    // Closed last, after everything that writes to it.
    struct TerminalFd {
        int fd = -1;
        ~TerminalFd();
    };
    static int openTerminal();
    static std::unique_ptr<Display> makeDisplay(int displayFd, int ttyFd);
    // The keyboard also tells the system when the terminal has gone away.
    static std::unique_ptr<Keyboard> makeKeyboard(int ttyFd, Display& display, LinuxSystem& system);

    TerminalFd terminal_;
    int ttyFd_ = -1;
    int displayFd_ = -1;        // ttyFd_, standard output, or -1; never closed here
    int keyboardFd_ = -1;       // ttyFd_, standard input, or -1; never closed here
    std::string crashRestore_;  // the display's part of the crash path's bytes
    std::unique_ptr<Display> display_;
    PosixStreams streams_;
    PosixDisk disk_;
    LinuxSystem system_;  // holds the raw mode
    // The keyboard, built by makeKeyboard() in LinuxMachine.cpp: TerminalKeyboard on ttyFd_, whose
    // wait for a key refreshes the display first; a keyboard with no device
    // behind it when there is no terminal. Either one tells system_ when the
    // terminal is gone (the destructor takes that back before the keyboard goes).
    std::unique_ptr<Keyboard> keyboard_;
    Machine machine_;
};

}  // namespace velmor
