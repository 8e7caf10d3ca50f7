/*
 * Answers the run frame from the waits, the terminal session and the system's parts, all held by
 * reference, so they must outlive this object.
 */
#include "posix/HostSystem.h"

#include <signal.h>

#include "posix/SystemParts.h"
#include "posix/TerminalSession.h"
#include "posix/Waits.h"

namespace velmor {

HostSystem::HostSystem(Waits& waits, TerminalSession& session, SystemParts& parts)
    : waits_(waits), session_(session), parts_(parts) {}

std::uint16_t HostSystem::codeSegment() { return parts_.codeSegment(); }

void HostSystem::pause() {
    // The deadline is fixed once, so a wait that ends as ready resumes only for the remainder:
    // after 150 ms, 50 are left.
    const long end = waits_.milliseconds() + kPauseMilliseconds;
    for (;;) {
        const long left = end - waits_.milliseconds();
        if (left <= 0 || waits_.forInput(-1, static_cast<int>(left)) != WaitEnd::ready) return;
    }
}

int HostSystem::interruptingSignal() {
    if (const int signal = waits_.endingSignal()) return signal;
    if (session_.terminalGone()) return SIGHUP;
    // Zero means that nothing interrupts the run.
    return 0;
}

// Unlike interruptingSignal, this does not consult terminalGone.
const volatile int* HostSystem::interruptionWord() { return waits_.endingSignalWord(); }

void HostSystem::takeOverConsole(KeySource keys) { session_.takeOver(keys); }

void HostSystem::giveBackConsole() { session_.giveBack(); }

}  // namespace velmor
