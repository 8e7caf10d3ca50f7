#include "posix/ProcessEnd.h"

#include <signal.h>
#include <unistd.h>

namespace velmor {

void endBySignal(int signal, SignalReach reach) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // The group only when this process is the terminal's foreground group, as the
    // terminal's own interrupt character would reach it; a run in the background
    // or without a terminal ends alone.
    if (reach == SignalReach::foregroundGroup && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        ::kill(0, signal);
    } else {
        ::raise(signal);
    }
    // Only if the signal could not end the process (it is ignored by the group,
    // or blocked elsewhere): the exit code the shell would have shown.
    ::_exit(128 + signal);
}

void endByInterruption(int signal, KeySource keys) {
    if (signal != 0) endBySignal(signal, SignalReach::process);
    endBySignal(SIGINT,
                keys == KeySource::terminal ? SignalReach::foregroundGroup : SignalReach::process);
}

}  // namespace velmor
