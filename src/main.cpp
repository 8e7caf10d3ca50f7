// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption the process ends by the signal itself, so that a
// calling shell (and its loops) sees it as interrupted.
#include <csignal>

#include "frame/RunFrame.h"
#include "linux/LinuxMachine.h"
#include "linux/Signals.h"

int main() {
    velmor::RunOutcome outcome;
    bool keysFromTheTerminal = false;
    {
        velmor::LinuxMachine host;
        keysFromTheTerminal = host.machine().streams.inputIsConsole();
        velmor::RunFrame frame(host.machine());
        outcome = frame.run();
    }  // the terminal, the files and the signal dispositions are given back here
    if (outcome.end == velmor::RunOutcome::End::interrupted) {
        const bool byKey = outcome.signal == 0;
        velmor::endBySignal(byKey ? SIGINT : outcome.signal, byKey && keysFromTheTerminal);
    }
    return outcome.exitCode;
}
