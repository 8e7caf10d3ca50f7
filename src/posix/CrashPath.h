#pragma once
// What the terminal gets back when the program itself fails: a fault (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) or SIGQUIT, which asks for a
// core. Their handlers give the terminal its modes back, then the process dies of
// the signal at once. Nothing else of the run happens in a handler: every other
// signal is read in the run's waits (Waits.h).
//
// A SIGFPE is a fault of the program, like the others: the system does no
// division, and a handler cannot turn the trap into an ErrorCode raised where it
// happened (that would mean unwinding C++ frames out of a signal handler).
// Arithmetic that could divide by zero or overflow must check its operands
// before it acts and raise 11 "Division by zero" or 6 "Overflow" instead.
//
// The restore data lives in fixed storage that a handler reads, whole or not at
// all: it is marked unready while a change is copied in. The session gives the
// same data back from the program's own flow when the process is stopped.
#include <termios.h>

#include <string_view>

namespace velmor {

// Installs the handlers, once; a SIGQUIT that was ignored when the process
// started stays ignored. Without a terminal there is nothing to give back, and
// the signals' default actions already do the rest, so only a run that holds a
// terminal arms the path.
void armCrashPath();

// The bytes that give the terminal's screen its modes back (written to
// screenFd, without waiting), and the cursor shape's bytes written before them;
// fd -1: none.
void setCrashBytes(int screenFd, std::string_view bytes);
void setCrashShape(std::string_view bytes);
// The terminal modes found at start, set again on modesFd; nullptr: none.
void setCrashModes(int modesFd, const termios* saved);

// Writes the shape's and the screen's bytes, as far as the terminal takes them at
// once: a terminal that is not drained holds neither a death nor a stop. Only
// async-signal-safe calls.
void writeCrashBytesAtOnce();

}  // namespace velmor
