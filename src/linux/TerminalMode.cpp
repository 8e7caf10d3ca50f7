#include "linux/TerminalMode.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "linux/Signals.h"

namespace velmor {
namespace {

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

// Whether the terminal belongs to another process group of its session (this
// process runs in the background). A terminal that is not the controlling one
// has no such group.
bool inBackground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground != ::getpgrp();
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool startsWith(const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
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

termios TerminalMode::echoOffFrom(const termios& original) {
    termios quiet = original;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    return quiet;
}

TerminalMode::TerminalMode(int fd, TerminalModeKind kind, std::string crashRestore)
    : fd_(fd), kind_(kind), crashRestore_(std::move(crashRestore)) {
    if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) return;
    if (kind_ == TerminalModeKind::echoOff && inBackground(fd_)) return;
    set_ = kind_ == TerminalModeKind::rawKeyboard ? rawFrom(saved_) : echoOffFrom(saved_);
    // The crash path must know the saved modes before they change.
    setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                    &saved_);
    if (setModes(fd_, set_) != 0) {
        setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                        nullptr);
        return;
    }
    active_ = true;
    if (kind_ == TerminalModeKind::rawKeyboard) {
        // What waits now was typed in the cooked modes; in raw mode every byte counts,
        // a line not yet ended among them (in line mode only whole lines do).
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
            typedBefore_.bytes = static_cast<std::size_t>(waiting);
            typedBefore_.enterAsLineFeed =
                (saved_.c_iflag & ICRNL) != 0 && (saved_.c_iflag & IGNCR) == 0;
        }
        setResumeModes(&set_, ResumeTakes::always);
        setKeyboardWake(fd_, &set_);
    } else {
        setResumeModes(&set_, ResumeTakes::inForeground);
    }
}

TerminalMode::~TerminalMode() {
    if (!active_) return;
    // No handler may touch the modes once they are being given back.
    setKeyboardWake(-1, nullptr);
    setResumeModes(nullptr, ResumeTakes::always);
    // Echo off: a run stopped and continued in the background no longer holds
    // the modes (the shell may have set its own): they are given back only if
    // they are still the run's.
    termios now{};
    const bool stillOurs = kind_ == TerminalModeKind::rawKeyboard ||
                           (::tcgetattr(fd_, &now) == 0 && sameModes(now, set_));
    if (stillOurs) setModesWithoutStopping(fd_, saved_);
    setCrashRestore(fd_, crashRestore_.data(), static_cast<unsigned>(crashRestore_.size()),
                    nullptr);
}

// The keypad's mode. In application mode (ESC =), rxvt-unicode, st and the Linux
// console send SS3 p to SS3 y for the keypad's keys whether NumLock is on or
// off, so the cursor keys of a keypad with NumLock off would type digits, and
// nothing tells the two apart. In the keypad's normal mode (ESC >) every
// terminal sends the cursor and editing keys with NumLock off and the digits
// with it on, and keypad Enter is CR; the one exception is tmux, which sends LF
// for keypad Enter there: the byte of Ctrl+Enter, a key that does nothing in the
// editor. tmux keeps the terminal around it in application mode and translates
// the keypad itself, so what reaches the run does not depend on the mode asked
// for, except for that Enter. What each choice loses:
//
//   terminal                      normal mode               application mode
//   xterm, VTE, kitty, alacritty  nothing                   nothing
//   rxvt-unicode, st              nothing                   keypad cursor keys type digits
//   Linux console                 nothing                   keypad cursor keys type digits
//   GNU screen                    as the terminal around it (it passes the mode on)
//   tmux                          keypad Enter is Ctrl+J    nothing
//
// So the keypad is left in its normal mode, as line editors leave it (sent at
// the take-over, in case an earlier program left application mode behind), and
// application mode is asked for only inside tmux: TERM tmux*, or screen* with
// TMUX set (tmux's other TERM; GNU screen sets no TMUX).
//
// The cursor's shape (the insert mode's block, the normal underline) is set
// only while the keys come from the terminal, and the end gives back what the
// terminal had. Where the terminal can say what it has, the style is asked for
// (DECRQSS, fenced by the device attributes) and given back; the reset to the
// terminal's default is sent only where the shape was set and the style could
// not be learned. By the terminal:
//
//   terminal                      the shape        the end gives back
//   xterm, VTE, kitty, tmux, ...  set, asked for   the style reported, else the reset
//   rxvt (TERM rxvt*)             set              its default, the steady block (it
//                                                  answers the attributes, never DECRQSS)
//   Linux console                 set (CSI ? N c)  its own reset (it answers no DECRQSS
//                                                  and reads ESC P as a palette's start)
//   GNU screen                    never set        nothing
//   no TERM, dumb                 set              the reset
//
// GNU screen passes a DCS string's text on to the terminal around it, which
// would print it, so nothing can be asked there; and it passes the shape on,
// so a shape set under it would stay on the outer terminal with no way to know
// what to give back (its reset blinks in xterm). Under GNU screen, then, insert
// mode shows on the screen only by its effect, as characters pushed aside.
KeyboardTakeOver keyboardTakeOverFromEnvironment() {
    const char* term = std::getenv("TERM");
    const char* tmux = std::getenv("TMUX");
    const bool insideTmux =
        startsWith(term, "tmux") || (startsWith(term, "screen") && tmux != nullptr && *tmux);
    KeyboardTakeOver takeOver;
    takeOver.keypad = insideTmux ? KeypadMode::application : KeypadMode::numeric;
    const bool knownTerminal = term != nullptr && *term != '\0' && !startsWith(term, "dumb");
    if (!knownTerminal || startsWith(term, "linux")) {
        takeOver.cursorShapes = CursorShapes::reset;
    } else if (insideTmux) {
        takeOver.cursorShapes = CursorShapes::askedFor;
    } else if (startsWith(term, "screen")) {
        takeOver.cursorShapes = CursorShapes::untouched;
    } else if (startsWith(term, "rxvt")) {
        takeOver.cursorShapes = CursorShapes::steadyBlockBack;
    } else {
        takeOver.cursorShapes = CursorShapes::askedFor;
    }
    return takeOver;
}

}  // namespace velmor
