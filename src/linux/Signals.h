#pragma once
// The signals a run serves. Handlers only note what arrived; the key loop and the
// renderer act on it.
//   SIGINT, SIGTERM, SIGHUP: the interruption, read as Ctrl+Break at the next key read.
//   SIGWINCH: the terminal changed size; the next refresh repaints everything.
//   SIGPIPE, SIGXFSZ: ignored, so a write fails (EPIPE, EFBIG) and the run goes on to its end.
// Once a terminal is registered with the crash path (setCrashRestore), also:
//   SIGTSTP, SIGCONT: the terminal is given back before a stop and taken again (the run's
//   modes, then a full repaint with the keypad mode at the next refresh) when the process
//   is continued.
//   Every other signal whose default action ends the process (SIGSEGV, SIGBUS, SIGABRT,
//   SIGILL, SIGFPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
//   SIGSYS, SIGTRAP, SIGPWR, SIGIO, SIGSTKFLT and the real-time signals): the terminal is
//   restored, then the process dies of it. Without a terminal their default action
//   already does all there is to do. A SIGFPE is a fault of the program, like the
//   others: the system does no division, and a handler cannot turn the trap into an
//   ErrorCode raised where it happened (that would mean unwinding C++ frames out of a
//   signal handler). Arithmetic that could divide by zero or overflow must check its
//   operands before it acts and raise 11 "Division by zero" or 6 "Overflow" through
//   raiseError instead.
#include <cstdint>

#include "platform/System.h"

namespace velmor {

// Installs the run's handlers (without SA_RESTART, so a waiting read, write or poll
// returns). A signal whose disposition was SIG_IGN at start stays ignored; a
// terminal that goes away then still ends the run as the hang-up (LinuxSystem).
void installSignalHandlers();
// Gives every disposition back.
void restoreSignalHandlers();
// The first interrupting signal received (SIGINT, SIGTERM or SIGHUP), or 0.
int interruptSignal();
// The word interruptSignal() reads, for loops that look at it before every byte.
const volatile int* interruptSignalWord();
// Waits, with no end, until the descriptor is ready for the poll events or an
// interrupting signal has come: those signals are blocked from the last look at
// the flag until ppoll lets them in, so one that arrives in between ends the wait
// instead of being missed by it. For a descriptor that another process made
// non-blocking, where a read or write would otherwise have waited.
void waitUnlessInterrupted(int fd, short events);

// A read or write under way on a descriptor (WriteAll.h, the standard input).
// An interruption that arrives between the caller's last look at it and the
// call itself would leave that call waiting for a peer that may never come:
// while the window is open, the first interrupting signal makes the descriptor
// non-blocking instead, so the call returns at once (EAGAIN). The destructor
// gives the descriptor the flags it had. Windows do not nest; fd -1 opens none.
class WaitWindow {
public:
    explicit WaitWindow(int fd);
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;
    // After an interruption: the descriptor takes, or gives, only what it can
    // without a wait.
    void takeOnlyWhatIsReady();

private:
    int fd_;
};

// Whether the terminal was resized since the last call.
bool takeResize();
// What the crash handler writes before the process dies (and the stop handler
// before it stops): the bytes that give the terminal its modes back, and the
// termios to restore. The handlers write only what the terminal takes at once,
// so that a terminal that is not drained holds neither the death nor the stop;
// the termios is restored all the same. The first terminal registered installs the handlers of
// the terminal's signals (after installSignalHandlers).
void setCrashRestore(int terminalFd, const char* bytes, unsigned length, const void* termios);
// The bytes that give the terminal its cursor shape back, which the crash and
// stop paths write before those of setCrashRestore (none: the run set no shape,
// or gave it back). The display changes them as the run goes on (a shape set,
// the terminal's own style learned), and nothing else of the crash path with
// them; a handler always finds one of their versions whole.
void setCrashRestoreShape(const char* bytes, unsigned length);
// Who takes the run's modes again when a stopped process is continued.
enum class ResumeTakes : std::uint8_t {
    // Always: continued in the background, the process stops again (SIGTTOU)
    // until it is in the foreground (the raw keyboard needs the terminal).
    always,
    // Only a process in the terminal's foreground group: one continued in the
    // background (echo off while answers come from a file) leaves the shell's
    // modes alone.
    inForeground,
};
// The run's modes (a termios) that a stopped and continued process sets again
// on the terminal of setCrashRestore (the renderer's next repaint sends the
// rest: keypad mode, cursor); nullptr while the run holds no modes.
void setResumeModes(const void* termios, ResumeTakes takes);
// The keyboard's raw modes (a termios) while it reads keys from terminalFd, or
// nullptr. The interrupting signals, the resize and the continue then switch
// the terminal's reads to return at once (VMIN 0, VTIME 0): the keyboard tests
// the flags and then blocks in read(), and a signal that arrives in between
// must not leave that read waiting for the next key. (A signal that arrives
// during the read ends it with EINTR; a read entered after the handler finds
// VMIN 0 and returns.) The keyboard switches VMIN back after takeKeyboardWake().
void setKeyboardWake(int terminalFd, const void* rawTermios);
// Whether a handler switched the reads to return at once since the last call.
bool takeKeyboardWake();

}  // namespace velmor

namespace velmor {

// Who an ending signal is sent to: this process alone, or its whole process
// group when that is the terminal's foreground group.
enum class SignalReach : std::uint8_t { process, foregroundGroup };

// Ends the process by the signal, with its default disposition. The Ctrl+C key
// typed at the terminal reaches the whole process group when it is the
// terminal's foreground group, as the terminal's own interrupt character would
// (a calling script's loop then stops too); a signal that was sent, and a byte 3
// in redirected answers, end this process alone.
[[noreturn]] void endBySignal(int signal, SignalReach reach);

// Ends the process after an interruption: by the signal that caused it, or, for
// signal 0 (the Ctrl+C or Ctrl+Break key), by SIGINT, which reaches the
// foreground group when the keys came from the terminal.
[[noreturn]] void endByInterruption(int signal, KeySource keys);

}  // namespace velmor
