#include "frame/RunFrame.h"

#include <algorithm>
#include <new>
#include <optional>

#include "app/PageDialogue.h"
#include "console/Console.h"
#include "pagefile/FileTable.h"
#include "runend/Messages.h"
#include "text/Text.h"

namespace velmor {
namespace {

// The data area holds at most 64 KB: the fixed data and the stack below, the
// text store above.
constexpr std::uint32_t kMaxDataArea = 0x10000;
constexpr std::uint32_t kFixedDataAndStack = 0x1000;

void appendHex4(std::string& out, std::uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string fatalReport(ErrorCode code, std::uint16_t segment, std::uint16_t offset) {
    std::string report = "\r\n";
    report += errorMessage(code);
    report += message::text<message::in>();
    report += message::text<message::module>();
    report += kModuleName;
    report += message::text<message::atAddress>();
    appendHex4(report, segment);
    report += ':';
    appendHex4(report, offset);
    report += "\r\n";
    return report;
}

RunFrame::RunFrame(Machine& machine) : machine_(machine) {}

std::string startupFailureText(std::string_view message) {
    std::string text = "\r\n";
    text += message;
    text += "\r\n";
    return text;
}

RunOutcome RunFrame::startupFailure(ErrorCode code, std::string_view message) {
    // A line end, the message and a line end through the direct console output,
    // with no place; then the end sequence without the return prompt. Nothing
    // had been taken over yet, the display included: the screen is not the
    // system's before the console's first operation (which clears it), so the
    // message goes to standard output as it stands, and on a terminal it
    // appears below the command line that started the run.
    state_.terminationCode = code;
    machine_.streams.writeOutput(startupFailureText(message));
    machine_.streams.flushOutput();
    RunOutcome outcome;
    outcome.end = RunOutcome::End::startupFailure;
    outcome.code = code;
    outcome.exitCode = 1;
    return outcome;
}

RunOutcome RunFrame::run() {
    // Start-up, in its order. Nothing is shown and the display is unchanged.
    state_.systemVersion = machine_.system.version();
    if (state_.systemVersion.major < 2) {
        RunOutcome outcome;
        outcome.end = RunOutcome::End::tooOldSystem;
        outcome.exitCode = 1;
        return outcome;
    }
    const std::uint32_t dataArea = std::min(machine_.system.dataAreaSize(), kMaxDataArea);
    if (state_.systemVersion.major == 2 && state_.systemVersion.minor < 10)
        return startupFailure(error::requiresNewerSystem,
                              message::text<message::requiresNewerSystem>());

    if (dataArea < kFixedDataAndStack)
        return startupFailure(error::startupOutOfMemory,
                              message::text<message::startupOutOfMemory>());
    // A failed allocation is the Out of memory condition everywhere: before the
    // dialogue begins the start-up failure, within it error 7 (taken by the
    // protected call around the dialogue). Only an end sequence that fails
    // itself gets here after the start: it ends as error 7 when it ran out of
    // memory, else as 51, without more to show.
    RunOutcome outcome;
    const CallEnd end = protectedCall([&] { outcome = runFromStartUp(dataArea); });
    if (end.returned()) return outcome;
    if (end.kind != CallEnd::Kind::outOfMemory) return endWithoutSequence(error::internalError);
    if (!dialogueBegun_)
        return startupFailure(error::startupOutOfMemory,
                              message::text<message::startupOutOfMemory>());
    return endWithoutSequence(error::outOfMemory);
}

RunOutcome RunFrame::endWithoutSequence(ErrorCode code) {
    // What can still be given back: the output collected so far and the
    // display (each may need memory once more; a failure of either is passed
    // over), and the terminal's modes (which need none).
    protectedCall([this] { machine_.streams.flushOutput(); });
    protectedCall([this] { machine_.display.giveBack(); });
    machine_.system.giveBackConsole();
    state_.terminationCode = code;
    RunOutcome outcome;
    outcome.end = RunOutcome::End::fatal;
    outcome.code = code;
    outcome.exitCode = code;
    return outcome;
}

RunOutcome RunFrame::runFromStartUp(std::uint32_t dataArea) {
    TextStore store(dataArea - kFixedDataAndStack);
    Console console(machine_, store);
    FileTable files(machine_.disk, console);
    console.recordDisplayState();
    const Redirection redirection{!machine_.streams.inputIsConsole(),
                                  !machine_.streams.outputIsConsole(),
                                  machine_.streams.answersEchoed()};
    console.setRedirection(redirection);
    machine_.system.takeOverConsole(redirection.input ? KeySource::redirected
                                                      : KeySource::terminal);

    PageDialogue dialogue(console, files, store);
    // The dialogue returns its last step, endRun: the orderly end. An
    // allocation that fails within it is error 7, Out of memory (the memory the
    // end needs was set aside at start-up), and any other exception that
    // escapes it the fatal error 51, Internal error: both through the report
    // and the end sequence, never an abort.
    dialogueBegun_ = true;
    const RunEnding ending = protectedCall([&] { return dialogue.runPageDialogue(); }).ending;
    RunOutcome outcome;
    switch (ending.kind) {
    case RunEnding::Kind::orderly:
        state_.terminationCode = 0;
        outcome.end = RunOutcome::End::orderly;
        break;
    case RunEnding::Kind::interrupted:
        // The interruption: keys typed ahead are dropped and "*Break*" follows
        // the text typed so far. With the answers from a file, keys typed at the
        // terminal were never the run's: they stay for the shell.
        if (!console.state().inputRedirected) machine_.keyboard.discardTypedAhead();
        state_.terminationCode = RunState::kInterruption;
        console.directOutput(message::text<message::breakNotice>());
        outcome.end = RunOutcome::End::interrupted;
        outcome.signal = ending.signal;
        break;
    case RunEnding::Kind::fatal:
        state_.terminationCode = ending.code;
        // The print in progress ends: its destination is the screen again. A
        // character device's block is empty at this point (a print into it
        // raises nothing before its first byte, and a failed write empties
        // it), so nothing is written here.
        files.endPrint();
        report(console, ending.code, dialogue.continueOffset());
        outcome.end = RunOutcome::End::fatal;
        outcome.code = ending.code;
        break;
    }
    return finishRun(console, files, dialogue.continueOffset(), outcome);
}

void RunFrame::report(Console& console, ErrorCode code, std::uint16_t offset) {
    console.directOutput(fatalReport(code, machine_.system.codeSegment(), offset));
}

RunOutcome RunFrame::finishRun(Console& console, FileTable& files, std::uint16_t offset,
                               RunOutcome outcome) {
    // Every open file is closed. A close that fails is reported like any other
    // failure and the end sequence runs again; the failed file's number is free
    // by then, so this ends after at most one report per file.
    for (;;) {
        try {
            files.closeAllFiles();
            break;
        } catch (const RunEnding& ending) {
            if (ending.kind == RunEnding::Kind::interrupted) {
                // Ctrl+C typed while a close waited (a named pipe nobody reads):
                // the run that ended in order is interrupted after all.
                if (outcome.end == RunOutcome::End::orderly) {
                    state_.terminationCode = RunState::kInterruption;
                    console.directOutput(message::text<message::breakNotice>());
                    outcome.end = RunOutcome::End::interrupted;
                    outcome.signal = ending.signal;
                }
                continue;
            }
            // Closing raises only failures and the interruption.
            if (ending.kind != RunEnding::Kind::fatal) break;
            state_.terminationCode = ending.code;
            report(console, ending.code, offset);
            outcome.end = RunOutcome::End::fatal;
            outcome.code = ending.code;
        }
    }

    // The transcript is written out; one that cannot be written (a full disk, a
    // device that fails) ends the run as a failed page write would, and the report
    // goes to standard error.
    try {
        console.flushRedirected();
    } catch (const RunEnding& ending) {
        if (ending.kind == RunEnding::Kind::fatal) {
            state_.terminationCode = ending.code;
            report(console, ending.code, offset);
            outcome.end = RunOutcome::End::fatal;
            outcome.code = ending.code;
        }
    }

    const ConsoleState& consoleState = console.state();
    const ErrorCode code = state_.terminationCode;
    // Nobody may be there to press a key after a signal (or a terminal that went
    // away), and a process asked to end must not wait for one: the return
    // prompt follows only the Ctrl+C or Ctrl+Break key and a fatal error. A
    // screen that stopped taking bytes would not show it: no key is waited for
    // that nobody was asked for.
    const bool signalled = (outcome.end == RunOutcome::End::interrupted && outcome.signal != 0) ||
                           machine_.system.interruptingSignal() != 0;
    const bool returnPrompt = code != 0 && code < error::requiresNewerSystem &&
                              !consoleState.inputRedirected && !consoleState.outputRedirected &&
                              !signalled && !machine_.display.stalled();
    if (returnPrompt) {
        console.directOutput("\r\n");
        console.directOutput(message::text<message::hitAnyKey>());
        console.beforeWait();
        machine_.system.pause();
        machine_.keyboard.discardTypedAhead();
        machine_.keyboard.readKey();
        console.directOutput("\r\n");
    }

    if (consoleState.initialised) {
        const bool breakWithoutPrompt =
            !returnPrompt && outcome.end == RunOutcome::End::interrupted;
        console.giveBackDisplay(breakWithoutPrompt ? AfterBreak::lineEnd : AfterBreak::nothing);
    }
    machine_.streams.flushOutput();
    // Giving the display back shows what is still pending and gives the
    // terminal its modes back, in one write.
    machine_.display.giveBack();
    machine_.system.giveBackConsole();
    machine_.streams.handBackUnreadInput(consoleState.lastInputLineEnd);

    switch (outcome.end) {
    case RunOutcome::End::orderly:
    case RunOutcome::End::interrupted: outcome.exitCode = 0; break;
    case RunOutcome::End::fatal: outcome.exitCode = code >= 1 && code <= 255 ? code : 1; break;
    case RunOutcome::End::startupFailure:
    case RunOutcome::End::tooOldSystem: outcome.exitCode = 1; break;
    }
    return outcome;
}

}  // namespace velmor
