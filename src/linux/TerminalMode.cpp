#include "linux/TerminalMode.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "linux/Signals.h"

namespace velmor {
namespace {

constexpr std::string_view kKeypadApplication = "\x1b=";
constexpr std::string_view kKeypadNumeric = "\x1b>";

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the terminal is gone: nothing to give back
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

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
    crashRestoreWithKeypad_ += kKeypadNumeric;
    setCrashRestore(fd_, crashRestoreWithKeypad_.data(),
                    static_cast<unsigned>(crashRestoreWithKeypad_.size()), &saved_);
    const termios raw = rawFrom(saved_);
    if (setModes(fd_, raw) != 0) {
        setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                        nullptr);
        return;
    }
    active_ = true;
    writeAll(fd_, kKeypadApplication);
    setResumeModes(&raw);
}

TerminalMode::~TerminalMode() {
    if (!active_) return;
    setResumeModes(nullptr);
    writeAll(fd_, kKeypadNumeric);
    setModesWithoutStopping(fd_, saved_);
    setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                    nullptr);
}

}  // namespace velmor
