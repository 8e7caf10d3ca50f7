// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption, or any run that an ending signal reached, the
// process ends by the signal itself, so that a calling shell (and its loops) sees
// it as interrupted. Nothing here is particular to one system: the host comes
// from the system's own layer (makeHostMachine).
#include <new>
#include <string>
#include <string_view>

#include "AnswerModes.h"
#include "frame/RunFrame.h"
#include "posix/HostMachine.h"
#include "posix/MemoryReserve.h"
#include "posix/ProcessEnd.h"
#include "posix/ProcessStart.h"
#include "posix/WriteAll.h"
#include "runend/Messages.h"

namespace {

// A failure before the run could be built: a line end, the message and a line
// end on standard output, as the run frame shows its start-up failures.
int failAtStartUp(std::string_view message, int status) {
    std::string line = "\r\n";
    line += message;
    line += "\r\n";
    velmor::writeAll(1, line.data(), line.size(), nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor would otherwise
    // be taken by the page file or the terminal, and the transcript written
    // into it.
    const velmor::StandardDescriptors descriptors = velmor::openMissingStandardDescriptors();
    if (!descriptors.opened) return 1;
    // The command line is read before anything else is built: an option or a
    // mistyped argument must not replace the page or touch the terminal.
    const velmor::ArgumentsRead arguments = velmor::readArguments(argc, argv);
    if (arguments.request == velmor::Request::answersOf ||
        arguments.request == velmor::Request::check)
        return velmor::runAnswerMode(arguments, 0, 1, 2);
    if (arguments.request != velmor::Request::run)
        return velmor::answerRequest(arguments, descriptors, 1, 2);

    const std::string_view outOfMemory =
        velmor::message::text<velmor::message::startupOutOfMemory>();
    if (!velmor::reserveMemoryForTheEnd()) return failAtStartUp(outOfMemory, 1);

    velmor::RunOutcome outcome;
    velmor::KeySource keys = velmor::KeySource::redirected;
    int endingSignal = 0;
    try {
        std::unique_ptr<velmor::HostMachine> host = velmor::makeHostMachine();
        keys = host->keySource();
        velmor::RunFrame frame(host->machine());
        outcome = frame.run();
        endingSignal = host->endingSignal();
    } catch (const std::bad_alloc&) {
        // Only the machine's own building gets here (the frame turns every
        // later failure into its end): nothing had been shown or changed.
        return failAtStartUp(outOfMemory, 1);
    } catch (...) {
        return failAtStartUp(velmor::errorMessage(velmor::error::internalError), 1);
    }  // the terminal, the files and the signals are given back here
    // A signal the run did not end by (it came after the last key was read,
    // while the page was written, or during the return prompt's wait) still ends
    // the process, after the end sequence: a caller that sent it, or a shell
    // loop whose Ctrl+C it was, must see it.
    if (endingSignal != 0) velmor::endBySignal(endingSignal, velmor::SignalReach::process);
    if (outcome.end == velmor::RunOutcome::End::interrupted)
        velmor::endByInterruption(outcome.signal, keys);
    return outcome.exitCode;
}
