// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption the process ends by the signal itself, so that a
// calling shell (and its loops) sees it as interrupted.
#include <csignal>

#include "frame/RunFrame.h"
#include "platform/linux/LinuxMachine.h"

int main() {
    velmor::RunOutcome outcome;
    {
        velmor::host::LinuxMachine host;
        velmor::RunFrame frame(host.machine());
        outcome = frame.run();
    }
    if (outcome.end == velmor::RunOutcome::End::interrupted) {
        const int signal = outcome.signal != 0 ? outcome.signal : SIGINT;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return outcome.exitCode;
}
