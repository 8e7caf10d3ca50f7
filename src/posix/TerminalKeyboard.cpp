#include "posix/TerminalKeyboard.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace velmor {
namespace {

// Discarding typed-ahead input reads at most this many blocks: a terminal that keeps
// sending must not hold the program here.
constexpr int kMostDiscardBlocks = 64;
// A UTF-8 character is at most four bytes: its first and three more.
constexpr std::size_t kMostContinuationBytes = 3;
constexpr PcKey kCtrlC{3, 46};

}  // namespace

ssize_t KeyboardCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}

KeyboardCalls& KeyboardCalls::system() {
    static KeyboardCalls calls;
    return calls;
}

TerminalKeyboard::TerminalKeyboard(int fd, Waits& waits, std::span<const KeyString> terminalKeys,
                                   ReadsWait reads, KeyboardCalls& calls)
    : fd_(fd), waits_(waits), reads_(reads), calls_(calls), decoder_(terminalKeys) {}

bool TerminalKeyboard::readRestAtOnce() {
    return reads_ == ReadsWait::never && decoder_.waitingForMore() && !lookedEmpty_ &&
           readNext() == Read::bytes;
}

bool TerminalKeyboard::keyWaiting() {
    for (;;) {
        if (interrupted() || decoder_.hasKey() || hungUp_) return true;
        if (readRestAtOnce()) continue;
        if (decoder_.escapePending()) {
            settleEscape();
            continue;
        }
        switch (waits_.forInput(fd_, 0)) {
        case WaitEnd::ready:
            if (readNext() == Read::nothing) return false;
            break;
        case WaitEnd::timedOut: lookedEmpty_ = true; return false;
        case WaitEnd::interrupted: return true;
        }
    }
}

PcKey TerminalKeyboard::readKey() {
    for (;;) {
        if (interrupted()) return kCtrlBreak;
        if (const std::optional<PcKey> key = decoder_.next()) return *key;
        if (hungUp_) return kCtrlBreak;
        if (readRestAtOnce()) continue;
        if (decoder_.escapePending()) {
            settleEscape();
            continue;
        }
        // Bytes already there are taken without a wait; a look is needed only when the
        // last one did not just find the terminal empty.
        if (!lookedEmpty_) {
            const WaitEnd look = waits_.forInput(fd_, 0);
            if (look == WaitEnd::ready) {
                readNext();
                continue;
            }
            if (look == WaitEnd::interrupted) continue;
        }
        if (waits_.forInput(fd_, -1) == WaitEnd::ready) readNext();
    }
}

void TerminalKeyboard::settleEscape() {
    const long deadline = waits_.milliseconds() + kEscapeWaitMilliseconds;
    while (decoder_.escapePending() && !hungUp_ && !interrupted()) {
        const long left = deadline - waits_.milliseconds();
        const WaitEnd end =
            left > 0 ? waits_.forInput(fd_, static_cast<int>(left)) : WaitEnd::timedOut;
        if (end == WaitEnd::timedOut) {
            decoder_.timeout();
            lookedEmpty_ = true;
            return;
        }
        // A byte after the ESC: the decoder says what it makes; a further lone ESC gets
        // its own wait.
        if (end == WaitEnd::ready && readNext() == Read::bytes) return;
    }
}

void TerminalKeyboard::discardTypedAhead() {
    decoder_.dropKeys();
    std::uint8_t block[kBlock];
    for (int i = 0; i < kMostDiscardBlocks && !hungUp_; ++i) {
        if (waits_.forInput(fd_, 0) != WaitEnd::ready) break;
        const ssize_t count = calls_.read(fd_, block, sizeof block);
        if (count > 0) {
            feed(block, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            noteHangUp();
        }
        decoder_.dropKeys();
    }
    // A lone ESC typed ahead is typed ahead too, once its short wait has passed.
    while (decoder_.escapePending() && !hungUp_ && !interrupted()) settleEscape();
    decoder_.dropKeys();
    lookedEmpty_ = false;
}

void TerminalKeyboard::awaitAnswers() {
    const long deadline = waits_.milliseconds() + kAnswerWaitMilliseconds;
    while (screen_ != nullptr && screen_->awaitingAnswers() && !hungUp_) {
        const long left = deadline - waits_.milliseconds();
        if (left <= 0) break;
        const WaitEnd end = waits_.forInput(fd_, static_cast<int>(left));
        if (end == WaitEnd::ready) readNext();
        if (end != WaitEnd::ready) break;
        decoder_.dropKeys();
    }
    decoder_.dropKeys();
}

TypedWhileWriting::Typed TerminalKeyboard::takeTyped() {
    std::uint8_t block[kBlock];
    const ssize_t count = calls_.read(fd_, block, sizeof block);
    if (count > 0) {
        feed(block, static_cast<std::size_t>(count));
        lookedEmpty_ = false;
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        noteHangUp();
        return Typed::terminalGone;
    }
    return decoder_.holds(kCtrlC) ? Typed::interruption : Typed::keys;
}

TerminalKeyboard::Read TerminalKeyboard::readNext() {
    // One byte, or the rest of a UTF-8 character that has started: those bytes are the
    // same key's, and a read gives what is there of them without waiting for all.
    std::uint8_t bytes[kMostContinuationBytes] = {};
    const auto most = static_cast<std::size_t>(std::max(1, decoder_.utf8BytesDue()));
    const ssize_t count = calls_.read(fd_, bytes, most);
    if (count > 0) {
        lookedEmpty_ = false;
        feed(bytes, static_cast<std::size_t>(count));
        return Read::bytes;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        lookedEmpty_ = true;
        return Read::nothing;
    }
    // The end of the input, or EIO / ENXIO from a terminal that has gone away.
    noteHangUp();
    return Read::ended;
}

void TerminalKeyboard::feed(const std::uint8_t* bytes, std::size_t count) {
    decoder_.feed(std::span<const std::uint8_t>(bytes, count));
    while (const std::optional<TerminalReport> report = decoder_.nextReport())
        if (screen_ != nullptr) screen_->terminalReported(*report);
}

void TerminalKeyboard::noteHangUp() {
    hungUp_ = true;
    // Nothing more can complete what is pending: a last lone ESC is the Esc key.
    decoder_.endOfInput();
}

}  // namespace velmor
