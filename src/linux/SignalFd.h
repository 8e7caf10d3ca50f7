#pragma once
// The run's signals on Linux: held from the process (blocked) and read from a
// signalfd, which every wait of the run polls.
#include <signal.h>

#include <span>

#include "posix/SystemParts.h"

namespace velmor {

class SignalFd final : public SignalSource {
public:
    // Routes the signals that were not ignored when the process started (the kernel's
    // own record, /proc/self/status, says which were). A signal held from the process
    // is kept for it even where it would have been ignored, so an ignored one is
    // never held: a run under nohup still ignores the hang-up.
    explicit SignalFd(std::span<const int> signals);
    // Gives the process its signal mask back.
    ~SignalFd() override;
    SignalFd(const SignalFd&) = delete;
    SignalFd& operator=(const SignalFd&) = delete;

    int descriptor() const override { return fd_; }
    int take() override;
    void stopProcess() override;

    // The signals ignored at start, as the kernel records them; empty when that cannot
    // be read.
    static sigset_t ignoredAtStart();

private:
    int fd_ = -1;
    sigset_t routed_;
    sigset_t previousMask_;
};

}  // namespace velmor
