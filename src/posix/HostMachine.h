#pragma once
// The machine a run is given on a POSIX system, put together from the POSIX parts
// and the parts that the system's own layer supplies (SystemParts): the terminal
// session (display, keyboard, modes), standard input and output, the disk, the
// signals and the waits. One instance per process; what it took (the terminal's
// modes, the signals) is given back when it goes.
#include <sys/types.h>

#include <memory>

#include "platform/Machine.h"
#include "posix/HostSystem.h"
#include "posix/PosixStreams.h"
#include "posix/SystemParts.h"
#include "posix/TerminalSession.h"
#include "posix/Waits.h"

namespace velmor {

class HostMachine {
public:
    explicit HostMachine(std::unique_ptr<SystemParts> parts);
    ~HostMachine();
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    Machine& machine() { return machine_; }
    // Where the run's keys come from.
    KeySource keySource() const;
    // The first ending signal that came, whether the run ended by it or it came after
    // the run's last key (it is looked for once more here): the process ends by it,
    // after the end sequence.
    int endingSignal() {
        waits_.lookForSignals();
        return waits_.endingSignal();
    }

private:
    // The descriptor standard output is written through: its own, non-blocking, where a
    // write to it may wait.
    static int outputDescriptor(SystemParts& parts, bool mayWait);

    std::unique_ptr<SystemParts> parts_;
    StandardStreamFacts streamFacts_;
    std::unique_ptr<SignalSource> signals_;
    Waits waits_;
    TerminalSession session_;
    bool inputIsFile_;
    // What standard output is when it is not a terminal (a file, a pipe, a socket),
    // else 0.
    mode_t outputMode_;
    int outputFd_;
    PosixStreams streams_;
    std::unique_ptr<DiskServices> disk_;
    HostSystem system_;
    Machine machine_;
};

// The host of this system: built by the system's own layer (src/linux for Linux),
// which knows its parts.
std::unique_ptr<HostMachine> makeHostMachine();

}  // namespace velmor
