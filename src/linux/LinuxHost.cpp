// The Linux parts of the host: the disk, the signals on a signalfd, a descriptor of
// the run's own through /proc, and the code's load address.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "linux/SignalFd.h"
#include "posix/HostMachine.h"
#include "posix/PosixDisk.h"
#include "posix/SystemParts.h"

// The first byte of the executable's image, placed by the linker.
extern "C" char __executable_start;

namespace velmor {
namespace {

// Linux's own signals whose default action ends the process.
constexpr int kLinuxEndingSignals[] = {SIGSTKFLT, SIGPWR};

class LinuxParts final : public SystemParts {
public:
    std::unique_ptr<SignalSource> routeSignals(std::span<const int> signals) override {
        return std::make_unique<SignalFd>(signals);
    }
    std::span<const int> ownEndingSignals() const override { return kLinuxEndingSignals; }

    // /proc/self/fd/N opens the file behind N anew: for a pipe, a named pipe or a
    // terminal, a new open file description of the same file, whose flags are the
    // run's alone (the shell's descriptor stays blocking). A socket cannot be opened so.
    int openOwnWriter(int fd) override {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }

    std::unique_ptr<DiskServices> makeDisk(Waits& waits) override {
        return std::make_unique<PosixDisk>(".", &waits);
    }

    std::uint16_t codeSegment() override {
        const auto address = reinterpret_cast<std::uintptr_t>(&__executable_start);
        return static_cast<std::uint16_t>((address >> 4) & 0xFFFF);
    }
};

}  // namespace

std::unique_ptr<HostMachine> makeHostMachine() {
    return std::make_unique<HostMachine>(std::make_unique<LinuxParts>());
}

}  // namespace velmor
