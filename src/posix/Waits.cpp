/*
 * Blocks the run in poll until a descriptor can be read or written, while signals taken from the
 * signal source are handled in between. Both waits poll that source's descriptor beside their own
 * and pass what it holds to takeSignals, which calls the attached session for a resize, stop or
 * continue and records any other signal as the ending one. Once an ending signal is recorded, both
 * waits return interrupted before they poll.
 */
#include "posix/Waits.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

#include "posix/SystemParts.h"

namespace velmor {

int WaitCalls::poll(pollfd* entries, nfds_t count, int timeoutMilliseconds) {
    return ::poll(entries, count, timeoutMilliseconds);
}

// Read from the monotonic clock, so setting the system's time neither shortens nor stretches a
// wait.
long WaitCalls::milliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

WaitCalls& WaitCalls::system() {
    static WaitCalls calls;
    return calls;
}

Waits::Waits(SignalSource* signals, WaitCalls& calls) : signals_(signals), calls_(calls) {}

bool Waits::takeSignals() {
    bool screenChanged = false;
    if (signals_ == nullptr) return false;
    // Taken until the source returns 0, so one wake-up handles everything queued.
    while (const int signal = signals_->take()) {
        switch (signal) {
        case SIGWINCH:
            if (session_ != nullptr) session_->resized();
            screenChanged = true;
            break;
        case SIGTSTP:
            if (session_ != nullptr) session_->stop();
            screenChanged = true;
            break;
        case SIGCONT:
            if (session_ != nullptr) session_->continued();
            screenChanged = true;
            break;
        default:
            // The first ending signal is kept; later ones do not replace it.
            if (endingSignal_ == 0) endingSignal_ = signal;
            break;
        }
    }
    return screenChanged;
}

void Waits::lookForSignals() {
    // The source never waits: what it holds is taken, and nothing is one read.
    if (signals_ != nullptr) takeSignals();
}

WaitEnd Waits::forInput(int fd, int timeoutMilliseconds) {
    // Only a positive timeout has a deadline: 0 polls without waiting, a negative one waits
    // without limit.
    const long deadline = timeoutMilliseconds > 0 ? calls_.milliseconds() + timeoutMilliseconds : 0;
    for (;;) {
        if (endingSignal_ != 0) return WaitEnd::interrupted;
        pollfd entries[2];
        nfds_t count = 0;
        if (fd >= 0) entries[count++] = pollfd{fd, POLLIN, 0};
        const nfds_t signalsAt = count;
        if (signals_ != nullptr) entries[count++] = pollfd{signals_->descriptor(), POLLIN, 0};
        int timeout = timeoutMilliseconds;
        if (timeoutMilliseconds > 0) {
            const long left = deadline - calls_.milliseconds();
            // A signal does not restart the time: with 500 ms asked and 200 gone, the next poll
            // gets 300. Past the deadline it gets 0, which still notices input already there.
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = calls_.poll(entries, count, timeout);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return WaitEnd::ready;  // the read that follows tells what failed
        }
        if (ready == 0) return WaitEnd::timedOut;
        if (signalsAt < count && entries[signalsAt].revents != 0 && takeSignals()) {
            // Shown now: nobody would see it before the wait ends.
            if (session_ != nullptr) session_->showScreen();
        }
        if (fd >= 0 && entries[0].revents != 0) return WaitEnd::ready;
    }
}

WaitEnd Waits::forOutput(int fd) {
    for (;;) {
        if (endingSignal_ != 0) return WaitEnd::interrupted;
        const int keys = keyboard_ != nullptr ? keyboard_->keyDescriptor() : -1;
        pollfd entries[3];
        nfds_t count = 0;
        // When keys and output share a descriptor, one entry asks for both events.
        entries[count++] = pollfd{fd, static_cast<short>(POLLOUT | (keys == fd ? POLLIN : 0)), 0};
        // Index 0 is always the output's, so 0 can mean that the keys have no entry of their own.
        const nfds_t keysAt = keys >= 0 && keys != fd ? count : 0;
        if (keysAt != 0) entries[count++] = pollfd{keys, POLLIN, 0};
        const nfds_t signalsAt = count;
        if (signals_ != nullptr) entries[count++] = pollfd{signals_->descriptor(), POLLIN, 0};
        const int ready = calls_.poll(entries, count, -1);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return WaitEnd::ready;
        }
        // A resize is only noted here: the frame under way is the one being written.
        if (signalsAt < count && entries[signalsAt].revents != 0) takeSignals();
        if (endingSignal_ != 0) return WaitEnd::interrupted;
        // On a shared entry POLLOUT is masked out, or mere room to write would count as typing.
        const short keyEvents =
            keysAt != 0 ? entries[keysAt].revents
                        : (keys == fd ? static_cast<short>(entries[0].revents & ~POLLOUT) : 0);
        if (keyEvents != 0 && keyboard_->takeTyped() != TypedWhileWriting::Typed::keys)
            return WaitEnd::interrupted;
        // Errors and hang-ups also end the wait, since poll would otherwise report them again at
        // once and the loop would spin.
        if ((entries[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0)
            return WaitEnd::ready;
    }
}

}  // namespace velmor
