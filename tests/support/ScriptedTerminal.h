#pragma once
// A terminal whose bytes arrive at given times on a clock of its own, for what
// depends on time: the waits' poll and clock, and the keyboard's read, answer
// from the script without waiting for real.
#include <errno.h>
#include <poll.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "posix/TerminalKeyboard.h"
#include "posix/Waits.h"

namespace velmor::testing {

class ScriptedTerminal final : public WaitCalls, public KeyboardCalls {
public:
    static constexpr int kFd = 1000;
    struct Arrival {
        long at;  // milliseconds
        std::string bytes;
    };
    explicit ScriptedTerminal(std::vector<Arrival> arrivals)
        : arrivals_(arrivals.begin(), arrivals.end()) {}

    int poll(pollfd* entries, nfds_t count, int timeoutMilliseconds) override {
        ++polls;
        if (!arrived() && !arrivals_.empty()) {
            const long next = arrivals_.front().at;
            if (timeoutMilliseconds < 0 || next <= now_ + timeoutMilliseconds) now_ = next;
        }
        if (!arrived()) {
            if (timeoutMilliseconds > 0) now_ += timeoutMilliseconds;
            return 0;
        }
        for (nfds_t i = 0; i < count; ++i) entries[i].revents = entries[i].fd == kFd ? POLLIN : 0;
        return 1;
    }
    long milliseconds() override { return now_; }
    ssize_t read(int, void* buffer, std::size_t count) override {
        if (!arrived()) {
            errno = EAGAIN;
            return -1;
        }
        std::string& bytes = arrivals_.front().bytes;
        const std::size_t taken = std::min(count, bytes.size());
        std::memcpy(buffer, bytes.data(), taken);
        bytes.erase(0, taken);
        if (bytes.empty()) arrivals_.pop_front();
        return static_cast<ssize_t>(taken);
    }
    int polls = 0;

private:
    bool arrived() const { return !arrivals_.empty() && arrivals_.front().at <= now_; }
    std::deque<Arrival> arrivals_;
    long now_ = 0;
};

}  // namespace velmor::testing
