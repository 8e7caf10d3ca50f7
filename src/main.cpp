// velmor: builds the host machine, hands it to the run frame, returns its exit
// code. After an interruption, or any run that an ending signal reached, the
// process ends by the signal itself, so that a calling shell (and its loops) sees
// it as interrupted. Nothing here is particular to one system: the host comes
// from the system's own layer (makeHostMachine).
#include <memory>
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
#include "runend/RunEnd.h"

namespace {

// A failure before the run could be built, shown as the run frame shows its
// start-up failures.
int failAtStartUp(std::string_view message) {
    const std::string text = velmor::startupFailureText(message);
    velmor::writeAll(1, text.data(), text.size(), nullptr);
    return 1;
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
    // An option's text into a pipe whose reader is gone is said on standard
    // error with status 1, as any other text that could not be written. A run
    // sets these itself, with the rest of what it routes.
    if (arguments.request != velmor::Request::run) velmor::ignoreWriteSignals();
    if (arguments.request == velmor::Request::answersOf ||
        arguments.request == velmor::Request::check)
        return velmor::runAnswerMode(arguments, descriptors, 0, 1, 2);
    if (arguments.request != velmor::Request::run)
        return velmor::answerRequest(arguments, descriptors, 1, 2);

    const std::string_view outOfMemory =
        velmor::message::text<velmor::message::startupOutOfMemory>();
    if (!velmor::reserveMemoryForTheEnd()) return failAtStartUp(outOfMemory);

    velmor::RunOutcome outcome;
    velmor::KeySource keys = velmor::KeySource::redirected;
    int endingSignal = 0;
    // The frame turns every failure of a run into its end; only the building of
    // the host can fail here, before anything was shown or changed. The host is
    // gone when the call returns: the terminal, the files and the signals are
    // given back.
    const velmor::CallEnd built = velmor::protectedCall([&] {
        const std::unique_ptr<velmor::HostMachine> host = velmor::makeHostMachine();
        keys = host->keySource();
        outcome = velmor::RunFrame(host->machine()).run();
        endingSignal = host->endingSignal();
    });
    if (built.kind == velmor::CallEnd::Kind::outOfMemory) return failAtStartUp(outOfMemory);
    if (!built.returned()) return failAtStartUp(velmor::errorMessage(velmor::error::internalError));
    // A signal the run did not end by (it came after the last key was read,
    // while the page was written, or during the return prompt's wait) still ends
    // the process, after the end sequence: a caller that sent it, or a shell
    // loop whose Ctrl+C it was, must see it.
    if (endingSignal != 0) velmor::endBySignal(endingSignal, velmor::SignalReach::process);
    if (outcome.end == velmor::RunOutcome::End::interrupted)
        velmor::endByInterruption(outcome.signal, keys);
    return outcome.exitCode;
}
