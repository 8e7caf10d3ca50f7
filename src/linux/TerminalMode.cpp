#include "linux/TerminalMode.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "linux/Signals.h"
#include "linux/WriteAll.h"
#include "terminal/ControlSequences.h"

namespace velmor {
namespace {

// A terminal that is gone takes nothing: there is nothing to give back.
void send(int fd, std::string_view bytes) { writeAll(fd, bytes.data(), bytes.size()); }

// Taking the terminal from a background process group stops the process
// (SIGTTOU) until it is brought to the foreground: a run started with `&` does
// not take the screen and the keyboard from the shell.
int setModes(int fd, const termios& modes) {
    int result;
    do {
        result = ::tcsetattr(fd, TCSANOW, &modes);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Giving the modes back must not stop the process: with SIGTTOU blocked it
// simply goes through, also from the background.
int setModesWithoutStopping(int fd, const termios& modes) {
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    int result;
    do {
        result = ::tcsetattr(fd, TCSANOW, &modes);
    } while (result != 0 && errno == EINTR);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

}  // namespace

termios TerminalMode::rawFrom(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

TerminalMode::TerminalMode(int fd, std::string crashRestore)
    : fd_(fd), crashRestore_(std::move(crashRestore)) {
    if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) return;
    // The crash path must know the saved modes before they change.
    crashRestoreWithKeypad_ = crashRestore_;
    crashRestoreWithKeypad_ += sequence::keypadNumeric;
    setCrashRestore(fd_, crashRestoreWithKeypad_.data(),
                    static_cast<unsigned>(crashRestoreWithKeypad_.size()), &saved_);
    const termios raw = rawFrom(saved_);
    if (setModes(fd_, raw) != 0) {
        setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                        nullptr);
        return;
    }
    active_ = true;
    send(fd_, sequence::keypadApplication);
    setResumeModes(&raw);
}

TerminalMode::~TerminalMode() {
    if (!active_) return;
    setResumeModes(nullptr);
    send(fd_, sequence::keypadNumeric);
    setModesWithoutStopping(fd_, saved_);
    setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                    nullptr);
}

}  // namespace velmor
