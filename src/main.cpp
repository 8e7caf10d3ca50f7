// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption, or any run that an interrupting signal reached,
// the process ends by the signal itself, so that a calling shell (and its
// loops) sees it as interrupted.
#include "frame/RunFrame.h"
#include "linux/LinuxMachine.h"
#include "linux/ProcessStart.h"
#include "linux/Signals.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor would otherwise
    // be taken by the page file or the terminal, and the transcript written
    // into it.
    if (!velmor::openMissingStandardDescriptors()) return 1;
    // The command line is read before anything else is built: an option or a
    // mistyped argument must not replace the page or touch the terminal.
    const velmor::ArgumentsRead arguments = velmor::readArguments(argc, argv);
    if (arguments.request != velmor::Request::run) return velmor::answerRequest(arguments, 1, 2);

    velmor::RunOutcome outcome;
    velmor::KeySource keys = velmor::KeySource::redirected;
    {
        velmor::LinuxMachine host;
        if (host.machine().streams.inputIsConsole()) keys = velmor::KeySource::terminal;
        velmor::RunFrame frame(host.machine());
        outcome = frame.run();
    }  // the terminal, the files and the signal dispositions are given back here
    // A signal the run did not end by (it came after the last key was read,
    // while the page was written, or during the return prompt's wait) still ends
    // the process, after the end sequence: a caller that sent it, or a shell
    // loop whose Ctrl+C it was, must see it.
    if (const int noted = velmor::interruptSignal())
        velmor::endBySignal(noted, velmor::SignalReach::process);
    if (outcome.end == velmor::RunOutcome::End::interrupted)
        velmor::endByInterruption(outcome.signal, keys);
    return outcome.exitCode;
}
