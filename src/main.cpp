// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption the process ends by the signal itself, so that a
// calling shell (and its loops) sees it as interrupted.
#include "frame/RunFrame.h"
#include "linux/LinuxMachine.h"
#include "linux/Signals.h"

int main() {
    velmor::RunOutcome outcome;
    velmor::KeySource keys = velmor::KeySource::redirected;
    {
        velmor::LinuxMachine host;
        if (host.machine().streams.inputIsConsole()) keys = velmor::KeySource::terminal;
        velmor::RunFrame frame(host.machine());
        outcome = frame.run();
    }  // the terminal, the files and the signal dispositions are given back here
    if (outcome.end == velmor::RunOutcome::End::interrupted)
        velmor::endByInterruption(outcome.signal, keys);
    return outcome.exitCode;
}
