#pragma once
// A pseudo-terminal pair in place of the user's terminal: the master side is the
// test's (what it types, what it reads back), the terminal side the program's.
// Both close with the object. Where a step fails, the object stops there: errno
// is still that step's.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace velmor::testing {

class PseudoTerminal {
public:
    // terminalFlags: open flags of the terminal side beyond O_RDWR | O_NOCTTY
    // (O_CLOEXEC, O_NONBLOCK, or none).
    explicit PseudoTerminal(int terminalFlags = O_CLOEXEC) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) return;
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const char* path = ::ptsname(master);
        if (path == nullptr) return;
        name_ = path;
        terminal = ::open(path, O_RDWR | O_NOCTTY | terminalFlags);
    }
    ~PseudoTerminal() {
        if (terminal >= 0) ::close(terminal);
        closeMaster();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Both sides are open.
    bool ok() const { return terminal >= 0; }
    // The terminal side's path; empty when the pair could not be set up (the
    // master side opened, but was not granted, unlocked or named).
    const std::string& name() const { return name_; }

    // The terminal goes away: its reads fail from now on.
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }

    // The terminal side in raw mode, as a program that reads keys sets it.
    bool makeRaw() const {
        termios mode{};
        if (::tcgetattr(terminal, &mode) != 0) return false;
        ::cfmakeraw(&mode);
        return ::tcsetattr(terminal, TCSANOW, &mode) == 0;
    }

    bool setSize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        return ::ioctl(master, TIOCSWINSZ, &size) == 0;
    }

    // What the terminal side was sent: all that the master side holds, waiting
    // up to `wait` for each further part (zero: only what is there now).
    std::string output(std::chrono::milliseconds wait) const {
        std::string all;
        char buffer[512];
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, static_cast<int>(wait.count())) > 0 &&
               (ready.revents & POLLIN) != 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }

    int master = -1;
    int terminal = -1;

private:
    std::string name_;
};

}  // namespace velmor::testing
