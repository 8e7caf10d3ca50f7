#include "linux/TerminalKeyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "linux/Signals.h"

namespace velmor {
namespace {

// Discarding typed-ahead input reads at most this many blocks: a terminal that keeps
// sending must not hold the program here.
constexpr int kMaxDiscardBlocks = 64;

bool isRetryable(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

TerminalKeyboard::TerminalKeyboard(int ttyFd) : fd_(ttyFd) {}

bool TerminalKeyboard::interrupted() const { return interruptSignal() != 0; }

bool TerminalKeyboard::keyWaiting() {
    const auto keyOrEnd = [this] { return interrupted() || decoder_.hasKey() || hungUp_; };
    // What has arrived already, taken without waiting.
    while (!keyOrEnd()) {
        const Wait wait = waitForInput(0);
        if (wait == Wait::ready) {
            readAvailable();
        } else {
            if (wait == Wait::closed) noteHangUp();
            break;
        }
    }
    // A lone ESC or the start of a sequence: wait a moment for the rest; each byte that
    // arrives renews the wait.
    while (!keyOrEnd() && decoder_.escapePending()) {
        switch (waitForInput(kEscapeWaitMilliseconds)) {
        case Wait::ready: readAvailable(); break;
        case Wait::timedOut: decoder_.timeout(); break;
        case Wait::interrupted: break;
        case Wait::closed: noteHangUp(); break;
        }
    }
    return keyOrEnd();
}

PcKey TerminalKeyboard::readKey() {
    for (;;) {
        if (interrupted()) return kCtrlBreak;
        if (const std::optional<PcKey> key = decoder_.next()) return *key;
        if (hungUp_) return kCtrlBreak;
        // Bytes already there are taken without a wait (and without beforeWait: nothing
        // blocks). Otherwise: the short wait for the rest of a sequence, or the long wait.
        Wait wait = waitForInput(0);
        if (wait == Wait::timedOut) {
            const bool settling = decoder_.escapePending();
            if (!settling && beforeWait) beforeWait();
            wait = waitForInput(settling ? kEscapeWaitMilliseconds : -1);
        }
        switch (wait) {
        case Wait::ready: readAvailable(); break;
        case Wait::timedOut: decoder_.timeout(); break;
        case Wait::interrupted: break;  // an interruption is seen at the top; a resize is not a key
        case Wait::closed: noteHangUp(); break;
        }
    }
}

void TerminalKeyboard::discardTypedAhead() {
    decoder_.reset();
    // Fails on a descriptor that is not a terminal (a pipe); the reads below then do it.
    ::tcflush(fd_, TCIFLUSH);
    std::uint8_t block[kReadBlock];
    for (int i = 0; i < kMaxDiscardBlocks && !hungUp_; ++i) {
        const Wait wait = waitForInput(0);
        if (wait == Wait::closed) noteHangUp();
        if (wait != Wait::ready) break;
        const ssize_t count = ::read(fd_, block, sizeof block);
        if (count == 0 || (count < 0 && !isRetryable(errno))) noteHangUp();
    }
    decoder_.reset();
}

TerminalKeyboard::Wait TerminalKeyboard::waitForInput(int timeoutMilliseconds) {
    // The interrupting signals and the resize are blocked from the last look at the
    // interruption until ppoll, which lets them in atomically: a signal that arrives in
    // between still ends the wait instead of being noticed only after the next key.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&blocked, number);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    Wait result = Wait::interrupted;
    if (!interrupted()) {
        pollfd entry{fd_, POLLIN, 0};
        timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
        const int ready =
            ::ppoll(&entry, 1, timeoutMilliseconds < 0 ? nullptr : &timeout, &previous);
        if (ready < 0)
            result = isRetryable(errno) ? Wait::interrupted : Wait::closed;
        else if (ready == 0)
            result = Wait::timedOut;
        else if (entry.revents & POLLNVAL)
            result = Wait::closed;
        else
            result = Wait::ready;  // POLLIN, POLLHUP or POLLERR: the read tells data from the end
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

void TerminalKeyboard::readAvailable() {
    std::uint8_t block[kReadBlock];
    const ssize_t count = ::read(fd_, block, sizeof block);
    if (count > 0) {
        decoder_.feed(std::span<const std::uint8_t>(block, static_cast<std::size_t>(count)));
        return;
    }
    if (count < 0 && isRetryable(errno)) return;
    // The end of the input, or EIO / ENXIO from a terminal that has gone away.
    noteHangUp();
}

void TerminalKeyboard::noteHangUp() {
    hungUp_ = true;
    // Nothing more can complete what is pending: a last lone ESC is the Esc key.
    decoder_.endOfInput();
}

}  // namespace velmor
