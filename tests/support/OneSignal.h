#pragma once
// The run's signals as a test sends them: one noted signal, readable at once,
// so that the first wait it reaches takes it. The stops it is asked for are
// counted instead of made.
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "posix/SystemParts.h"

namespace velmor::testing {

class OneSignal final : public SignalSource {
public:
    explicit OneSignal(int signal) : signal_(signal) {
        if (::pipe2(fds_, O_CLOEXEC) == 0) (void)!::write(fds_[1], "s", 1);
    }
    ~OneSignal() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    OneSignal(const OneSignal&) = delete;
    OneSignal& operator=(const OneSignal&) = delete;
    int descriptor() const override { return fds_[0]; }
    int take() override { return std::exchange(signal_, 0); }
    void stopProcess() override { ++stops; }

    int stops = 0;

private:
    int fds_[2] = {-1, -1};
    int signal_;
};

}  // namespace velmor::testing
