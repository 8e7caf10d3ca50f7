#pragma once
// The signals a run serves. Handlers only note what arrived; the key loop and the
// renderer act on it.
//   SIGINT, SIGTERM, SIGHUP: the interruption, read as Ctrl+Break at the next key read.
//   SIGWINCH: the terminal changed size; the next refresh repaints everything.
//   SIGSEGV, SIGBUS, SIGABRT, SIGILL: the terminal is restored, then the process dies of it.
//   SIGFPE: division by zero, raised as error 11 where it happened.
namespace velmor::host {

// Installs the handlers (without SA_RESTART, so a waiting read or poll returns).
// A signal whose disposition was SIG_IGN at start stays ignored.
void installSignalHandlers();
// Gives every disposition back.
void restoreSignalHandlers();
// The first interrupting signal received (SIGINT, SIGTERM or SIGHUP), or 0.
int interruptSignal();
// Whether the terminal was resized since the last call.
bool takeResize();
// Called, async-signal-safely, by the crash handler before the process dies:
// writes the bytes that give the terminal its modes back and restores termios.
void setCrashRestore(int terminalFd, const char* bytes, unsigned length, const void* termios);

}  // namespace velmor::host

namespace velmor::host {

// Ends the process by the signal, with its default disposition. The Ctrl+C key
// reaches the whole process group, as the terminal's own interrupt character
// would (a calling script's loop then stops too); a signal that was sent ends
// this process alone.
[[noreturn]] void endBySignal(int signal, bool wholeProcessGroup);

}  // namespace velmor::host
