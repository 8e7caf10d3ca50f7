#pragma once
// What each system supplies to the POSIX host: the parts that POSIX leaves to the
// system. src/linux supplies them for Linux; a port to another system (a BSD,
// macOS) is a sibling folder that supplies its own, chosen in one place of the
// build (VELMOR_SYSTEM in src/CMakeLists.txt), with nothing above it changed.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/DiskServices.h"

namespace velmor {

class Waits;

// The run's asynchronous signals, arriving as data on one descriptor that every
// wait of the run polls: the one way a signal wakes a wait. The signals routed
// here never run a handler and never cut a system call short; they are read in
// the waits, in the program's own flow.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    // Readable once a routed signal has arrived.
    virtual int descriptor() const = 0;
    // The next routed signal that has arrived, or 0 when none waits. Never waits.
    virtual int take() = 0;
    // Stops the process by SIGTSTP, as its default action would, and returns once it
    // goes on (at once where the system drops the stop: an orphaned process group).
    virtual void stopProcess() = 0;
};

class SystemParts {
public:
    virtual ~SystemParts() = default;

    // Routes the given signals to one descriptor, leaving alone those that were
    // ignored when the process started (a run under nohup must not end at a
    // hang-up). Until the source goes, the routed signals are held from the
    // process; it gives them back as it found them.
    virtual std::unique_ptr<SignalSource> routeSignals(std::span<const int> signals) = 0;
    // The signals of this system, besides POSIX's, whose default action ends the
    // process from outside.
    virtual std::span<const int> ownEndingSignals() const = 0;

    // A descriptor of the run's own that writes where `fd` writes (a pipe, a named
    // pipe, a terminal: a file that can make a write wait), opened non-blocking,
    // so that no write of the run ever waits inside the system; or -1 where the
    // system cannot open one (`fd` is then written as it is).
    virtual int openOwnWriter(int fd) = 0;

    // The disk services, with drive C: at the working directory; a write that
    // finds no room waits in `waits`.
    virtual std::unique_ptr<DiskServices> makeDisk(Waits& waits) = 0;

    // The executable's load address shifted right by four bits, low 16 bits.
    virtual std::uint16_t codeSegment() = 0;
};

}  // namespace velmor
