// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption, or any run that an interrupting signal reached,
// the process ends by the signal itself, so that a calling shell (and its
// loops) sees it as interrupted.
#include <new>
#include <string>
#include <string_view>

#include "AnswerModes.h"
#include "frame/RunFrame.h"
#include "linux/LinuxMachine.h"
#include "linux/MemoryReserve.h"
#include "linux/ProcessStart.h"
#include "linux/Signals.h"
#include "linux/WriteAll.h"
#include "runend/Messages.h"

namespace {

// A failure before the run could be built: a line end, the message and a line
// end on standard output, as the run frame shows its start-up failures.
int failAtStartUp(std::string_view message, int status) {
    char line[64];
    std::size_t length = 0;
    auto add = [&](std::string_view text) {
        for (char c : text)
            if (length < sizeof line) line[length++] = c;
    };
    add("\r\n");
    add(message);
    add("\r\n");
    velmor::writeAll(1, line, length);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor would otherwise
    // be taken by the page file or the terminal, and the transcript written
    // into it.
    if (!velmor::openMissingStandardDescriptors()) return 1;
    // The command line is read before anything else is built: an option or a
    // mistyped argument must not replace the page or touch the terminal.
    const velmor::ArgumentsRead arguments = velmor::readArguments(argc, argv);
    if (arguments.request == velmor::Request::answersOf ||
        arguments.request == velmor::Request::check)
        return velmor::runAnswerMode(arguments, 0, 1, 2);
    if (arguments.request != velmor::Request::run) return velmor::answerRequest(arguments, 1, 2);

    const std::string_view outOfMemory =
        velmor::message::text<velmor::message::startupOutOfMemory>();
    if (!velmor::reserveMemoryForTheEnd()) return failAtStartUp(outOfMemory, 1);

    velmor::RunOutcome outcome;
    velmor::KeySource keys = velmor::KeySource::redirected;
    try {
        velmor::LinuxMachine host;
        if (host.machine().streams.inputIsConsole()) keys = velmor::KeySource::terminal;
        velmor::RunFrame frame(host.machine());
        outcome = frame.run();
    } catch (const std::bad_alloc&) {
        // Only the machine's own building gets here (the frame turns every
        // later failure into its end): nothing had been shown or changed.
        return failAtStartUp(outOfMemory, 1);
    } catch (...) {
        return failAtStartUp(velmor::errorMessage(velmor::error::internalError), 1);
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
