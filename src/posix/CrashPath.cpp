#include "posix/CrashPath.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace velmor {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGILL, SIGFPE,
                                 SIGABRT, SIGTRAP, SIGSYS, SIGQUIT};

// The screen's bytes: copied in by setCrashBytes while gBytesReady is clear.
constexpr std::size_t kMostBytes = 256;
char gBytes[kMostBytes];
volatile sig_atomic_t gBytesLength = 0;
volatile sig_atomic_t gBytesFd = -1;
volatile sig_atomic_t gBytesReady = 0;

// The cursor shape's bytes, in two buffers: a change is copied into the one not in
// use, then made current, so a handler that cuts into the copy writes the one before.
constexpr std::size_t kMostShapeBytes = 16;
char gShape[2][kMostShapeBytes];
volatile sig_atomic_t gShapeLength[2] = {0, 0};
volatile sig_atomic_t gShapeCurrent = 0;

// The modes found at start.
struct termios gModes;
volatile sig_atomic_t gModesFd = -1;
volatile sig_atomic_t gModesReady = 0;

// The handlers run on a stack of their own, so that a stack overflow still gets
// the terminal back.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char gAlternateStack[kAlternateStackSize];
bool gArmed = false;

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// What a non-blocking descriptor takes at once; nothing waits.
void writeAtOnce(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void onCrash(int signal) {
    const int savedErrno = errno;
    writeCrashBytesAtOnce();
    const bool modesReady = gModesReady != 0;
    fence();
    if (modesReady && gModesFd >= 0) ::tcsetattr(gModesFd, TCSANOW, &gModes);
    errno = savedErrno;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // SA_NODEFER keeps the signal open here, so this ends the process now. A fault
    // that returned instead would happen again under SIG_DFL.
    ::raise(signal);
}

}  // namespace

void writeCrashBytesAtOnce() {
    const int savedErrno = errno;
    const bool bytesReady = gBytesReady != 0;
    fence();
    if (bytesReady && gBytesFd >= 0) {
        const int shape = gShapeCurrent;
        fence();
        writeAtOnce(gBytesFd, gShape[shape], static_cast<std::size_t>(gShapeLength[shape]));
        writeAtOnce(gBytesFd, gBytes, static_cast<std::size_t>(gBytesLength));
    }
    errno = savedErrno;
}

void armCrashPath() {
    if (gArmed) return;
    gArmed = true;
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    ::sigaltstack(&stack, nullptr);  // without it the handler runs on the normal stack
    for (const int signal : kCrashSignals) {
        struct sigaction action {};
        action.sa_handler = onCrash;
        action.sa_flags = SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
        // No other signal cuts into the giving back; the signal itself stays open
        // for the raise that ends the process.
        sigfillset(&action.sa_mask);
        sigdelset(&action.sa_mask, signal);
        struct sigaction old {};
        if (::sigaction(signal, &action, &old) != 0) continue;
        // A SIGQUIT ignored at start (a job in the background of a script) stays so.
        if (signal == SIGQUIT && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            ::sigaction(signal, &old, nullptr);
    }
}

void setCrashBytes(int screenFd, std::string_view bytes) {
    gBytesReady = 0;
    fence();
    const std::size_t length = bytes.size() < kMostBytes ? bytes.size() : kMostBytes;
    if (length > 0) std::memcpy(gBytes, bytes.data(), length);
    gBytesLength = static_cast<sig_atomic_t>(length);
    gBytesFd = screenFd;
    fence();
    gBytesReady = screenFd >= 0 ? 1 : 0;
}

void setCrashShape(std::string_view bytes) {
    const int next = 1 - gShapeCurrent;
    // No shape is that long: give back none rather than half of one.
    const std::size_t length = bytes.size() <= kMostShapeBytes ? bytes.size() : 0;
    if (length > 0) std::memcpy(gShape[next], bytes.data(), length);
    gShapeLength[next] = static_cast<sig_atomic_t>(length);
    fence();
    gShapeCurrent = next;
}

void setCrashModes(int modesFd, const termios* saved) {
    gModesReady = 0;
    fence();
    if (saved == nullptr || modesFd < 0) return;
    std::memcpy(&gModes, saved, sizeof gModes);
    gModesFd = modesFd;
    fence();
    gModesReady = 1;
}

}  // namespace velmor
