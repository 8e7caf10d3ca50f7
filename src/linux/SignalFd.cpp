#include "linux/SignalFd.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velmor {
namespace {

// The hexadecimal mask after "SigIgn:" in /proc/self/status: bit n-1 is signal n.
bool readIgnoredMask(std::uint64_t& mask) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    std::size_t length = 0;
    const char* at = nullptr;
    // Read until the line is whole (the first read holds it, on every kernel).
    for (;;) {
        const ssize_t got = ::read(fd, text + length, sizeof text - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
        text[length] = '\0';
        at = std::strstr(text, "\nSigIgn:");
        if ((at != nullptr && std::strchr(at + 1, '\n') != nullptr) || length == sizeof text - 1)
            break;
    }
    ::close(fd);
    if (at == nullptr) return false;
    at += 8;
    while (*at == ' ' || *at == '\t') ++at;
    mask = 0;
    int digits = 0;
    for (; digits < 16; ++at, ++digits) {
        const char c = *at;
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else {
            break;
        }
        mask = (mask << 4) | static_cast<std::uint64_t>(value);
    }
    return digits > 0;
}

}  // namespace

sigset_t SignalFd::ignoredAtStart() {
    sigset_t ignored;
    sigemptyset(&ignored);
    std::uint64_t mask = 0;
    if (readIgnoredMask(mask)) {
        for (int signal = 1; signal <= 64 && signal < NSIG; ++signal)
            if ((mask >> (signal - 1)) & 1) sigaddset(&ignored, signal);
        return ignored;
    }
    // Without /proc, each disposition is asked for.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_IGN)
            sigaddset(&ignored, signal);
    }
    return ignored;
}

SignalFd::SignalFd(std::span<const int> signals) {
    const sigset_t ignored = ignoredAtStart();
    sigemptyset(&routed_);
    for (const int signal : signals)
        if (!sigismember(&ignored, signal)) sigaddset(&routed_, signal);
    ::sigprocmask(SIG_BLOCK, &routed_, &previousMask_);
    fd_ = ::signalfd(-1, &routed_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        // Without the descriptor the signals keep their default actions.
        ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }
}

SignalFd::~SignalFd() {
    if (fd_ < 0) return;
    // What was pending was taken by the run's last look (the process ends by the first
    // ending signal, after everything else is given back); one that comes after it takes
    // its default action once the mask goes, and ends the process by itself.
    ::close(fd_);
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

int SignalFd::take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t got = ::read(fd_, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

void SignalFd::stopProcess() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // Let through, the stop is delivered at once with its default action; once the
    // process goes on, it is held again.
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    // The continue that ended the stop is taken here: the session takes the terminal
    // again as soon as this returns.
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGCONT);
    const timespec none{0, 0};
    while (::sigtimedwait(&resume, nullptr, &none) > 0) {
    }
}

}  // namespace velmor
