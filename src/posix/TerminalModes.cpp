#include "posix/TerminalModes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/CrashPath.h"

namespace velmor {
namespace {

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Giving the modes back must not stop the process: with SIGTTOU blocked it goes
// through, also from the background.
int setWithoutStopping(ModeCalls& calls, int fd, const termios& modes) {
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const int result = calls.set(fd, &modes);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

}  // namespace

int ModeCalls::get(int fd, termios* modes) { return ::tcgetattr(fd, modes); }

int ModeCalls::set(int fd, const termios* modes) {
    int result;
    do {
        result = ::tcsetattr(fd, TCSANOW, modes);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool ModeCalls::inBackground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground != ::getpgrp();
}

ModeCalls& ModeCalls::system() {
    static ModeCalls calls;
    return calls;
}

termios TerminalModes::rawFrom(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

termios TerminalModes::echoOffFrom(const termios& original) {
    termios quiet = original;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    return quiet;
}

TerminalModes::TerminalModes(int fd, const termios& found, TerminalModeKind kind, ModeCalls& calls)
    : fd_(fd), kind_(kind), calls_(calls), found_(found) {
    if (fd_ < 0) return;
    if (kind_ == TerminalModeKind::echoOff && calls_.inBackground(fd_)) return;
    set_ = kind_ == TerminalModeKind::rawKeyboard ? rawFrom(found_) : echoOffFrom(found_);
    // The crash path must know the modes found before they change.
    setCrashModes(fd_, &found_);
    if (calls_.set(fd_, &set_) != 0) {
        setCrashModes(-1, nullptr);
        return;
    }
    active_ = held_ = true;
}

TerminalModes::~TerminalModes() {
    if (!active_) return;
    giveBack();
    setCrashModes(-1, nullptr);
}

void TerminalModes::giveBack() {
    if (!held_) return;
    held_ = false;
    // Echo off: a run stopped and continued in the background may no longer hold the
    // modes (the shell may have set its own): they are given back only if they are
    // still the run's.
    termios now{};
    const bool stillOurs = kind_ == TerminalModeKind::rawKeyboard ||
                           (calls_.get(fd_, &now) == 0 && sameModes(now, set_));
    if (stillOurs) setWithoutStopping(calls_, fd_, found_);
}

void TerminalModes::giveBackForStop() {
    if (active_) giveBack();
}

void TerminalModes::takeAgain() {
    if (!active_) return;
    // Raw mode is taken again wherever the process is: continued in the background it
    // stops again (SIGTTOU) until it is in the foreground, since the keys need the
    // terminal. Echo off is taken only in the foreground. Modes still held (a stop the
    // run did not see coming) are set once more: a shell may have changed them.
    if (kind_ == TerminalModeKind::echoOff && calls_.inBackground(fd_)) return;
    termios now{};
    if (!held_ && calls_.get(fd_, &now) == 0) {
        // The shell's modes, as it set them meanwhile, are the ones given back at the end.
        found_ = now;
        set_ = kind_ == TerminalModeKind::rawKeyboard ? rawFrom(found_) : echoOffFrom(found_);
    }
    setCrashModes(fd_, &found_);
    held_ = calls_.set(fd_, &set_) == 0;
}

}  // namespace velmor
