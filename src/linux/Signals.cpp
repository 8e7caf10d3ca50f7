#include "linux/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "linux/WriteAll.h"

namespace velmor {
namespace {

// What the handlers note. Only these flags are touched inside a handler (and,
// on the crash and stop paths, the restore data below, which is only read there).
volatile sig_atomic_t gInterruptSignal = 0;
volatile sig_atomic_t gResized = 0;

// The wait window (WaitWindow): the descriptor a read or write is under way on,
// and, once the window has made a descriptor non-blocking, that descriptor and
// the flags it had (which the crash path puts back: no destructor runs there).
volatile sig_atomic_t gWaitFd = -1;
volatile sig_atomic_t gWaitFlags = 0;
volatile sig_atomic_t gWaitMadeNonBlocking = 0;
volatile sig_atomic_t gWaitNonBlockingFd = -1;

// The crash path's restore data: copied in by setCrashRestore, read by the
// crash handler. gRestoreReady is cleared while a copy is under way, so a crash
// in the middle of one never writes half-copied bytes.
constexpr std::size_t kMaxRestoreBytes = 256;
char gRestoreBytes[kMaxRestoreBytes];
volatile sig_atomic_t gRestoreLength = 0;
volatile sig_atomic_t gRestoreFd = -1;
struct termios gRestoreTermios;
volatile sig_atomic_t gHaveTermios = 0;
volatile sig_atomic_t gRestoreReady = 0;

// The crash path's bytes for the cursor shape (setCrashRestoreShape), in two
// buffers: a change is copied into the one not in use, then made current, so a
// handler that interrupts the copy writes the version before it.
constexpr std::size_t kMaxShapeBytes = 16;
char gShapeBytes[2][kMaxShapeBytes];
volatile sig_atomic_t gShapeLength[2] = {0, 0};
volatile sig_atomic_t gShapeCurrent = 0;

// What a continued process takes back: the modes of the run (set while it
// holds any). Copied in by setResumeModes under the same rule as the restore
// data.
struct termios gRawTermios;
volatile sig_atomic_t gHaveRawTermios = 0;
volatile sig_atomic_t gResumeInForegroundOnly = 0;

// The keyboard's raw modes with VMIN 0: a read entered after a handler set them
// returns at once (see setKeyboardWake).
struct termios gWakeTermios;
volatile sig_atomic_t gWakeFd = -1;
volatile sig_atomic_t gHaveWakeTermios = 0;
volatile sig_atomic_t gKeyboardWoken = 0;

// The crash handler runs on its own stack, so that a stack overflow still gets
// the terminal back.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char gAlternateStack[kAlternateStackSize];

struct Saved {
    struct sigaction old;
    bool changed = false;
};

enum class Role { interrupt, resize, crash, ignore, stop, resume };

// When a disposition is changed: for the whole run, or once a terminal has been
// registered for the crash path (without a terminal there is nothing to give
// back, and the default action of these signals already does the rest).
enum class Scope { run, terminal };

struct Entry {
    int signal;
    Role role;
    Scope scope;
};

// Every disposition this file changes, one row each; the real-time signals,
// whose numbers are known only at run time, are crash rows of the terminal scope
// too (installTerminalHandlers).
constexpr Entry kSignals[] = {
    {SIGINT, Role::interrupt, Scope::run},
    {SIGTERM, Role::interrupt, Scope::run},
    {SIGHUP, Role::interrupt, Scope::run},
    {SIGWINCH, Role::resize, Scope::run},
    // A write to a closed pipe or a vanished terminal fails with EPIPE instead
    // of ending the process before the end sequence.
    {SIGPIPE, Role::ignore, Scope::run},
    // A file-size limit makes a write come up short (EFBIG), which the disk
    // services report as a short write, instead of killing the process.
    {SIGXFSZ, Role::ignore, Scope::run},
    // The faults of the program itself.
    {SIGSEGV, Role::crash, Scope::terminal},
    {SIGBUS, Role::crash, Scope::terminal},
    {SIGABRT, Role::crash, Scope::terminal},
    {SIGILL, Role::crash, Scope::terminal},
    {SIGFPE, Role::crash, Scope::terminal},
    // Every other signal whose default action ends the process: the terminal is
    // given back first, then the process ends by it all the same.
    {SIGQUIT, Role::crash, Scope::terminal},
    {SIGUSR1, Role::crash, Scope::terminal},
    {SIGUSR2, Role::crash, Scope::terminal},
    {SIGALRM, Role::crash, Scope::terminal},
    {SIGXCPU, Role::crash, Scope::terminal},
    {SIGVTALRM, Role::crash, Scope::terminal},
    {SIGPROF, Role::crash, Scope::terminal},
    {SIGSYS, Role::crash, Scope::terminal},
    {SIGTRAP, Role::crash, Scope::terminal},
    {SIGPWR, Role::crash, Scope::terminal},
    {SIGIO, Role::crash, Scope::terminal},
    {SIGSTKFLT, Role::crash, Scope::terminal},
    // A stop gives the terminal back first, a continue takes it again (the
    // shell may have set its own modes meanwhile) and repaints the screen.
    {SIGTSTP, Role::stop, Scope::terminal},
    {SIGCONT, Role::resume, Scope::terminal},
};

// What each changed disposition was, by signal number.
Saved gSaved[NSIG];
bool gInstalled = false;
bool gTerminalInstalled = false;

// Makes the window's descriptor non-blocking, keeping its flags. Called by the
// first interruption's handler, or by the caller once it has seen the
// interruption (no handler touches the flags after that).
void makeWaitNonBlocking() {
    const int fd = gWaitFd;
    if (fd < 0 || gWaitMadeNonBlocking) return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
    // Noted before the change: a crash in between puts back flags that are
    // still the descriptor's own, which does no harm.
    gWaitFlags = flags;
    gWaitNonBlockingFd = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gWaitMadeNonBlocking = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) gWaitMadeNonBlocking = 0;
}

// The flags of a descriptor that a wait window made non-blocking, back before
// the process dies in the middle of that window: the descriptor may be shared
// with the shell (the terminal behind standard output), which must not inherit
// it non-blocking. Only fcntl.
void putWaitFlagsBack() {
    const bool made = gWaitMadeNonBlocking != 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (made && gWaitNonBlockingFd >= 0)
        ::fcntl(gWaitNonBlockingFd, F_SETFL, static_cast<int>(gWaitFlags));
}

// Makes the keyboard's next read return at once. Only async-signal-safe calls.
void wakeKeyboard() {
    const bool ready = gHaveWakeTermios != 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!ready || gWakeFd < 0) return;
    gKeyboardWoken = 1;  // before the modes change: a read they end finds the flag
    ::tcsetattr(gWakeFd, TCSANOW, &gWakeTermios);
}

void onInterrupt(int signal) {
    const int savedErrno = errno;
    if (gInterruptSignal == 0) {
        gInterruptSignal = signal;
        makeWaitNonBlocking();
    }
    wakeKeyboard();
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    gResized = 1;
    wakeKeyboard();
    errno = savedErrno;
}

// The terminal's modes back, from a handler. Only async-signal-safe calls.
void giveTerminalBack() {
    const bool ready = gRestoreReady != 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (ready && gRestoreFd >= 0) {
        // The bytes go only as far as the terminal takes them at once (the
        // write never waits in a handler); a terminal that is gone, refuses or
        // is not drained gets the rest of them never, but its modes all the same.
        const int shape = gShapeCurrent;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        writeAll(gRestoreFd, gShapeBytes[shape], static_cast<std::size_t>(gShapeLength[shape]),
                 WriteContext::signalHandler);
        writeAll(gRestoreFd, gRestoreBytes, static_cast<std::size_t>(gRestoreLength),
                 WriteContext::signalHandler);
        if (gHaveTermios) ::tcsetattr(gRestoreFd, TCSANOW, &gRestoreTermios);
    }
}

// The run's modes again after a stop, and everything drawn anew at the next
// refresh (the terminal may also have changed size meanwhile): the repaint's
// take-over sends the keypad mode and the cursor again. The keyboard's wait is
// woken for that repaint.
void takeTerminalAgain() {
    const bool ready = gRestoreReady != 0 && gHaveRawTermios != 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (ready && gRestoreFd >= 0) {
        const pid_t foreground = ::tcgetpgrp(gRestoreFd);
        const bool background = foreground >= 0 && foreground != ::getpgrp();
        if (!(gResumeInForegroundOnly && background))
            ::tcsetattr(gRestoreFd, TCSANOW, &gRawTermios);
    }
    gResized = 1;
    wakeKeyboard();
}

// Gives the terminal its modes back and dies of the signal. Only
// async-signal-safe calls: fcntl, write, tcsetattr, sigaction, raise.
void onCrash(int signal) {
    const int savedErrno = errno;
    putWaitFlagsBack();
    giveTerminalBack();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    errno = savedErrno;
    // SA_NODEFER keeps the signal unblocked here, so this ends the process now.
    // A fault that returned instead would happen again under SIG_DFL.
    ::raise(signal);
}

// SIGTSTP: the terminal is given back and the process stops by the signal's
// default action. Once continued, the SIGCONT handler takes the terminal again
// (it runs when this one returns). In an orphaned process group the system
// drops the stop and no SIGCONT comes: this handler takes the terminal again.
void onStop(int signal) {
    const int savedErrno = errno;
    giveTerminalBack();
    struct sigaction stopping {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    struct sigaction mine {};
    ::sigaction(signal, &stopping, &mine);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
    ::raise(signal);  // stopped here until continued
    ::sigprocmask(SIG_BLOCK, &own, nullptr);
    ::sigaction(signal, &mine, nullptr);
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0 || !sigismember(&pending, SIGCONT)) takeTerminalAgain();
    errno = savedErrno;
}

// SIGCONT, also after a stop this process did not see coming (SIGSTOP).
void onResume(int) {
    const int savedErrno = errno;
    takeTerminalAgain();
    errno = savedErrno;
}

void installAlternateStack() {
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);  // without it the handler runs on the normal stack
}

// Changes one disposition, keeping the old one. A signal the caller ignores
// stays ignored: a run started with nohup must not end at a hang-up.
void install(int signal, Role role) {
    Saved& saved = gSaved[signal];
    saved.changed = false;
    if (::sigaction(signal, nullptr, &saved.old) != 0) return;
    const bool wasIgnored = !(saved.old.sa_flags & SA_SIGINFO) && saved.old.sa_handler == SIG_IGN;
    if (wasIgnored) return;

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read, write or poll returns with EINTR
    switch (role) {
    case Role::interrupt: action.sa_handler = onInterrupt; break;
    case Role::resize: action.sa_handler = onResize; break;
    case Role::ignore: action.sa_handler = SIG_IGN; break;
    case Role::crash:
        action.sa_handler = onCrash;
        action.sa_flags = SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
        // No other signal cuts into the giving back: a second ending signal
        // would end the process while the terminal is still held without
        // waiting, or raw. The signal itself stays open for the handler's
        // raise, which ends the process.
        sigfillset(&action.sa_mask);
        sigdelset(&action.sa_mask, signal);
        break;
    case Role::stop:
        action.sa_handler = onStop;
        // The continue's handler runs after this one has put itself back;
        // giving the modes back from the background must not stop it first.
        sigaddset(&action.sa_mask, SIGCONT);
        sigaddset(&action.sa_mask, SIGTTOU);
        break;
    case Role::resume:
        // Continued in the background, taking the modes stops the process
        // again (SIGTTOU) until it is brought to the foreground.
        action.sa_handler = onResume;
        break;
    }
    if (::sigaction(signal, &action, nullptr) == 0) saved.changed = true;
}

// The handlers that give a terminal back, installed before the first terminal
// is registered with the crash path.
void installTerminalHandlers() {
    if (gTerminalInstalled || !gInstalled) return;
    installAlternateStack();
    for (const Entry& entry : kSignals)
        if (entry.scope == Scope::terminal) install(entry.signal, entry.role);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, Role::crash);
    gTerminalInstalled = true;
}

}  // namespace

void installSignalHandlers() {
    if (gInstalled) return;
    for (const Entry& entry : kSignals)
        if (entry.scope == Scope::run) install(entry.signal, entry.role);
    gInstalled = true;
}

void restoreSignalHandlers() {
    if (!gInstalled) return;
    for (int signal = 1; signal < NSIG; ++signal) {
        Saved& saved = gSaved[signal];
        if (saved.changed) ::sigaction(signal, &saved.old, nullptr);
        saved.changed = false;
    }
    gInstalled = false;
    gTerminalInstalled = false;
}

int interruptSignal() { return gInterruptSignal; }

void waitUnlessInterrupted(int fd, short events) {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, number);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    if (gInterruptSignal == 0) {
        pollfd waiting{fd, events, 0};
        ::ppoll(&waiting, 1, nullptr, &previous);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

const volatile int* interruptSignalWord() {
    static_assert(std::is_same_v<sig_atomic_t, int>, "the word is read as an int");
    return &gInterruptSignal;
}

WaitWindow::WaitWindow(int fd) : fd_(fd) {
    if (fd_ < 0) return;
    gWaitMadeNonBlocking = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gWaitFd = fd_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

WaitWindow::~WaitWindow() {
    if (fd_ < 0) return;
    gWaitFd = -1;
    // From here on no handler changes the flags; one that did is undone.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (gWaitMadeNonBlocking) {
        const int savedErrno = errno;
        ::fcntl(fd_, F_SETFL, static_cast<int>(gWaitFlags));
        errno = savedErrno;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gWaitMadeNonBlocking = 0;
    }
}

void WaitWindow::takeOnlyWhatIsReady() {
    if (fd_ >= 0) makeWaitNonBlocking();
}

bool takeResize() {
    if (!gResized) return false;
    // Cleared before the caller reads the new size, so a resize that arrives
    // after this point is seen at the next call.
    gResized = 0;
    return true;
}

void setCrashRestore(int terminalFd, const char* bytes, unsigned length, const void* termios) {
    if (terminalFd >= 0) installTerminalHandlers();
    gRestoreReady = 0;
    // The fences keep the copies below from moving across the flag, so a handler
    // that sees the flag set sees the data complete.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (length > kMaxRestoreBytes) length = kMaxRestoreBytes;
    if (length > 0) std::memcpy(gRestoreBytes, bytes, length);
    gRestoreLength = static_cast<sig_atomic_t>(length);
    gRestoreFd = terminalFd;
    if (termios != nullptr) {
        std::memcpy(&gRestoreTermios, termios, sizeof gRestoreTermios);
        gHaveTermios = 1;
    } else {
        gHaveTermios = 0;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gRestoreReady = terminalFd >= 0 ? 1 : 0;
}

void setCrashRestoreShape(const char* bytes, unsigned length) {
    const int next = 1 - gShapeCurrent;
    if (length > kMaxShapeBytes) length = 0;  // no shape is that long: give back none
    if (length > 0) std::memcpy(gShapeBytes[next], bytes, length);
    gShapeLength[next] = static_cast<sig_atomic_t>(length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gShapeCurrent = next;
}

void setResumeModes(const void* termios, ResumeTakes takes) {
    gHaveRawTermios = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (termios == nullptr) return;
    std::memcpy(&gRawTermios, termios, sizeof gRawTermios);
    gResumeInForegroundOnly = takes == ResumeTakes::inForeground ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gHaveRawTermios = 1;
}

void setKeyboardWake(int terminalFd, const void* rawTermios) {
    gHaveWakeTermios = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (rawTermios == nullptr || terminalFd < 0) return;
    std::memcpy(&gWakeTermios, rawTermios, sizeof gWakeTermios);
    gWakeTermios.c_cc[VMIN] = 0;
    gWakeTermios.c_cc[VTIME] = 0;
    gWakeFd = terminalFd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gHaveWakeTermios = 1;
}

bool takeKeyboardWake() {
    if (!gKeyboardWoken) return false;
    gKeyboardWoken = 0;
    return true;
}

}  // namespace velmor

namespace velmor {

void endBySignal(int signal, SignalReach reach) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // The group only when this process is the terminal's foreground group, as the
    // terminal's own interrupt character would reach it; a run in the background
    // or without a terminal ends alone.
    if (reach == SignalReach::foregroundGroup && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        kill(0, signal);
    } else {
        raise(signal);
    }
    // Only if the signal could not end the process (it is ignored by the group,
    // or blocked elsewhere): the exit code the shell would have shown.
    _exit(128 + signal);
}

void endByInterruption(int signal, KeySource keys) {
    if (signal != 0) endBySignal(signal, SignalReach::process);
    endBySignal(SIGINT,
                keys == KeySource::terminal ? SignalReach::foregroundGroup : SignalReach::process);
}

}  // namespace velmor
