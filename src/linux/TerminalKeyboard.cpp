#include "linux/TerminalKeyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include "linux/Signals.h"

namespace velmor {
namespace {

// Discarding typed-ahead input reads at most this many blocks: a terminal that keeps
// sending must not hold the program here.
constexpr int kMaxDiscardBlocks = 64;
// A UTF-8 character is at most four bytes: its first and three more.
constexpr std::size_t kMostContinuationBytes = 3;

bool isRetryable(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

long millisecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

int KeyboardCalls::poll(pollfd* entry, int timeoutMilliseconds) {
    return ::poll(entry, 1, timeoutMilliseconds);
}

int KeyboardCalls::waitWithMask(pollfd* entry, const sigset_t* mask) {
    return ::ppoll(entry, 1, nullptr, mask);
}

ssize_t KeyboardCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

int KeyboardCalls::getModes(int fd, termios* modes) { return ::tcgetattr(fd, modes); }

int KeyboardCalls::setModes(int fd, const termios* modes) {
    return ::tcsetattr(fd, TCSANOW, modes);
}

KeyboardCalls& KeyboardCalls::system() {
    static KeyboardCalls calls;
    return calls;
}

TerminalKeyboard::TerminalKeyboard(int ttyFd, KeyboardCalls& calls) : fd_(ttyFd), calls_(calls) {}

bool TerminalKeyboard::interrupted() const { return interruptSignal() != 0; }

bool TerminalKeyboard::keyWaiting() {
    for (;;) {
        if (interrupted() || decoder_.hasKey() || hungUp_) return true;
        if (decoder_.escapePending()) {
            settleEscape();
            continue;
        }
        // The short wait after an ESC has just found nothing: no need to look again.
        if (waitedEmpty_) {
            waitedEmpty_ = false;
            return false;
        }
        switch (waitForInput(0)) {
        case Wait::ready: readNext(); break;
        case Wait::timedOut: return false;
        case Wait::interrupted: break;
        case Wait::closed: noteHangUp(); break;
        }
    }
}

PcKey TerminalKeyboard::readKey() {
    for (;;) {
        if (interrupted()) return kCtrlBreak;
        if (const std::optional<PcKey> key = decoder_.next()) return *key;
        if (hungUp_) return kCtrlBreak;
        if (decoder_.escapePending()) {
            settleEscape();
            continue;
        }
        // Bytes already there are taken without beforeWait (nothing blocks); a look is
        // needed only when the last one did not just find the terminal empty. The rest of
        // a UTF-8 character is read without one: nothing is shown until it is there.
        if (decoder_.utf8BytesDue() > 0) {
            readNext();
            continue;
        }
        if (!lookedEmpty_) {
            const Wait look = waitForInput(0);
            if (look == Wait::ready) {
                readNext();
                continue;
            }
            if (look == Wait::closed) {
                noteHangUp();
                continue;
            }
            if (look == Wait::interrupted) continue;
        }
        waitedEmpty_ = false;
        if (beforeWait) beforeWait();
        // A resize is not a key; an interruption is seen at the top; a hang-up is noted.
        readNext();
    }
}

void TerminalKeyboard::settleEscape() {
    switch (waitForInput(kEscapeWaitMilliseconds)) {
    case Wait::ready: readNext(); break;
    case Wait::timedOut:
        decoder_.timeout();
        waitedEmpty_ = true;
        break;
    case Wait::interrupted: break;  // a resize: the short wait starts again
    case Wait::closed: noteHangUp(); break;
    }
}

void TerminalKeyboard::discardTypedAhead() {
    decoder_.dropKeys();
    std::uint8_t block[kDiscardBlock];
    for (int i = 0; i < kMaxDiscardBlocks && !hungUp_; ++i) {
        const Wait wait = waitForInput(0);
        if (wait == Wait::closed) noteHangUp();
        if (wait != Wait::ready) break;
        const ssize_t count = calls_.read(fd_, block, sizeof block);
        if (count > 0) {
            feed(block, static_cast<std::size_t>(count));
        } else if (count == 0 || !isRetryable(errno)) {
            noteHangUp();
        }
        decoder_.dropKeys();
    }
    // A lone ESC typed ahead is typed ahead too, once its short wait has passed.
    while (decoder_.escapePending() && !hungUp_) settleEscape();
    decoder_.dropKeys();
    lookedEmpty_ = waitedEmpty_ = false;
}

void TerminalKeyboard::awaitAnswers(const std::function<bool()>& answered) {
    const long deadline = millisecondsNow() + kAnswerWaitMilliseconds;
    while (!answered() && !hungUp_) {
        const long left = deadline - millisecondsNow();
        if (left <= 0) break;
        switch (waitForInput(static_cast<int>(left))) {
        case Wait::ready: readNext(); break;
        case Wait::timedOut: break;
        case Wait::interrupted: break;
        case Wait::closed: noteHangUp(); break;
        }
        decoder_.dropKeys();
    }
}

TerminalKeyboard::Wait TerminalKeyboard::waitForInput(int timeoutMilliseconds) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = calls_.poll(&entry, timeoutMilliseconds);
    if (ready < 0) return isRetryable(errno) ? Wait::interrupted : Wait::closed;
    if (ready == 0) {
        lookedEmpty_ = true;
        return Wait::timedOut;
    }
    if (entry.revents & POLLNVAL) return Wait::closed;
    return Wait::ready;  // POLLIN, POLLHUP or POLLERR: the read tells data from the end
}

TerminalKeyboard::Wait TerminalKeyboard::readNext() {
    lookedEmpty_ = false;
    if (takeKeyboardWake()) {
        readsWaitAgain();
        return Wait::interrupted;  // the caller looks at the flags before it reads
    }
    // One byte, or the rest of a UTF-8 character that has started: those bytes are the
    // same key's, and a read gives what is there of them without waiting for all.
    std::uint8_t bytes[kMostContinuationBytes] = {};
    const auto most = static_cast<std::size_t>(std::max(1, decoder_.utf8BytesDue()));
    ssize_t count = calls_.read(fd_, bytes, most);
    // Non-blocking by another's choice: nothing there is no reason to read again at once
    // (that would spin); the wait for a byte comes first.
    while (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const Wait wait = waitForByte();
        if (wait == Wait::closed) noteHangUp();
        if (wait != Wait::ready) return wait;
        count = calls_.read(fd_, bytes, most);
    }
    if (count > 0) {
        feed(bytes, static_cast<std::size_t>(count));
        return Wait::ready;
    }
    if (count < 0 && isRetryable(errno)) return Wait::interrupted;
    // 0 bytes: the end of the input, unless a handler switched the reads to return at once
    // after the flag was taken above.
    if (count == 0 && takeKeyboardWake()) {
        readsWaitAgain();
        return Wait::interrupted;
    }
    // The end of the input, or EIO / ENXIO from a terminal that has gone away.
    noteHangUp();
    return Wait::closed;
}

TerminalKeyboard::Wait TerminalKeyboard::waitForByte() {
    // The signals whose handlers end the keyboard's waits are blocked from the last look at
    // what they note until ppoll lets them in atomically: one that comes in between ends
    // the wait at once instead of being missed by it.
    sigset_t waking;
    sigset_t previous;
    sigemptyset(&waking);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT})
        sigaddset(&waking, number);
    ::sigprocmask(SIG_BLOCK, &waking, &previous);
    Wait wait = Wait::interrupted;
    if (takeKeyboardWake()) {
        readsWaitAgain();
    } else if (!interrupted()) {
        pollfd entry{fd_, POLLIN, 0};
        const int ready = calls_.waitWithMask(&entry, &previous);
        if (ready > 0) {
            wait = (entry.revents & POLLNVAL) != 0 ? Wait::closed : Wait::ready;
        } else if (ready < 0 && !isRetryable(errno)) {
            wait = Wait::closed;
        }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return wait;
}

void TerminalKeyboard::readsWaitAgain() {
    // A handler made the reads return at once (VMIN 0); they wait for a byte again. A
    // handler that runs in between sets its flag again, and the next read comes back here.
    termios modes{};
    if (calls_.getModes(fd_, &modes) != 0) return;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    calls_.setModes(fd_, &modes);
}

void TerminalKeyboard::feed(const std::uint8_t* bytes, std::size_t count) {
    // The bytes typed before raw mode first, each as the key it was typed as.
    for (; count > 0 && cooked_.bytes > 0; ++bytes, --count, --cooked_.bytes)
        decoder_.feed(*bytes == '\n' && cooked_.enterAsLineFeed ? std::uint8_t{'\r'} : *bytes);
    decoder_.feed(std::span<const std::uint8_t>(bytes, count));
    while (const std::optional<TerminalReport> report = decoder_.nextReport())
        if (onReport) onReport(*report);
}

void TerminalKeyboard::noteHangUp() {
    hungUp_ = true;
    // Nothing more can complete what is pending: a last lone ESC is the Esc key.
    decoder_.endOfInput();
}

}  // namespace velmor
