#include "posix/HostMachine.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "posix/ProcessStart.h"

namespace velmor {
namespace {

struct stat describe(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) info.st_mode = 0;
    return info;
}

// The signals the run reads in its waits: every signal whose default action ends the
// process from outside (it ends the run as SIGTERM does: the end sequence writes out
// the page and gives the terminal back, then the process ends by it), the real-time
// signals among them where the system has them, and, when a terminal is there, the
// resize, the stop and the continue.
std::vector<int> routedSignals(SystemParts& parts, bool terminal) {
    std::vector<int> signals = {SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
    for (const int signal : parts.ownEndingSignals()) signals.push_back(signal);
    if (terminal) signals.insert(signals.end(), {SIGWINCH, SIGTSTP, SIGCONT});
    return signals;
}

SignalSource* routeFirst(std::unique_ptr<SignalSource>& source, SystemParts& parts,
                         const StandardStreamFacts& facts) {
    ignoreWriteSignals();
    const std::vector<int> signals =
        routedSignals(parts, facts.inputTerminal || facts.outputTerminal);
    source = parts.routeSignals(signals);
    return source.get();
}

}  // namespace

int HostMachine::outputDescriptor(SystemParts& parts, bool mayWait) {
    if (!mayWait) return STDOUT_FILENO;
    const int own = parts.openOwnWriter(STDOUT_FILENO);
    return own >= 0 ? own : STDOUT_FILENO;
}

HostMachine::HostMachine(std::unique_ptr<SystemParts> parts)
    : parts_(std::move(parts)),
      streamFacts_(StandardStreamFacts::fromProcess()),
      // The signals are routed before anything is taken, so that nothing given to the
      // terminal can be left behind by one.
      waits_(routeFirst(signals_, *parts_, streamFacts_)),
      session_(waits_, *parts_, signals_.get(), TerminalEnvironment::fromProcess(), streamFacts_),
      inputIsFile_(!streamFacts_.inputTerminal && S_ISREG(describe(STDIN_FILENO).st_mode)),
      outputMode_(streamFacts_.outputTerminal ? 0 : describe(STDOUT_FILENO).st_mode),
      // A pipe, a named pipe or a terminal can keep a write waiting, and is opened
      // anew for the run's own flags; a socket can too, but is written without
      // waiting instead (see StreamRoles); a file or a device such as /dev/null
      // does not wait.
      outputFd_(outputDescriptor(*parts_, streamFacts_.outputTerminal || S_ISFIFO(outputMode_))),
      streams_(STDIN_FILENO, outputFd_, STDERR_FILENO,
               StreamRoles{.inputIsConsole = session_.inputIsConsole(),
                           .outputIsConsole = session_.outputIsConsole(),
                           .answersEchoed = session_.answersEchoed(),
                           .inputIsFile = inputIsFile_,
                           .outputIsTerminal = streamFacts_.outputTerminal,
                           .outputIsSocket = S_ISSOCK(outputMode_)},
               &waits_),
      disk_(parts_->makeDisk(waits_)),
      system_(waits_, session_, *parts_),
      machine_{session_.display(), session_.keyboard(), streams_, *disk_, system_} {}

HostMachine::~HostMachine() {
    // The frame has normally given the display back already; this is for the paths that
    // did not get that far (an end sequence that ran out of memory among them, where
    // this may fail once more: the terminal's modes below need no memory). Nothing is
    // sent when nothing is pending.
    try {
        session_.display().giveBack();
    } catch (...) {
    }
    session_.giveBack();
    if (outputFd_ != STDOUT_FILENO) ::close(outputFd_);
}

KeySource HostMachine::keySource() const {
    return session_.inputIsConsole() ? KeySource::terminal : KeySource::redirected;
}

}  // namespace velmor
