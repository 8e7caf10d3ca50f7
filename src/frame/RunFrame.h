#pragma once
// The run frame: start-up, one run of the page dialogue, and the one end sequence
// that every way out of a run goes through.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Machine.h"
#include "runend/Messages.h"
#include "runend/RunEnd.h"

namespace velmor {

class Console;
class FileTable;

struct RunState {
    // The interruption ends the run with the key of "*Break*".
    static constexpr ErrorCode kInterruption = message::breakNotice;
    ErrorCode terminationCode = 0;
    SystemVersion systemVersion;
};

// How a run ended, for main (and for tests, which need no signal).
struct RunOutcome {
    enum class End : std::uint8_t { orderly, interrupted, fatal, startupFailure, tooOldSystem };
    End end = End::orderly;
    ErrorCode code = 0;  // the last error reported, or the start-up failure's code
    int exitCode = 0;    // 0 orderly, the error number after a fatal error, 1 at start-up
    int signal = 0;      // after an interruption: the signal that caused it, 0 for the key
};

// The bytes of the fatal report: CR LF, the message, " in ", "module ", the
// module name, " at address ", segment and offset in four upper-case hex digits
// each, CR LF.
std::string fatalReport(ErrorCode code, std::uint16_t segment, std::uint16_t offset);

// The bytes of a start-up failure: a line end, the message and a line end, with no
// place. main writes them too, for a failure before a run could be built.
std::string startupFailureText(std::string_view message);

// The name of the system's code module, eight characters as stored.
inline constexpr char kModuleName[] = "VELMOR  ";

class RunFrame {
public:
    explicit RunFrame(Machine& machine);
    // Start-up, the dialogue and the end sequence; returns how the run ended.
    RunOutcome run();

private:
    // The end sequence; `offset` is the dialogue's place, for a failed close.
    RunOutcome finishRun(Console& console, FileTable& files, std::uint16_t offset,
                         RunOutcome outcome);
    void report(Console& console, ErrorCode code, std::uint16_t offset);
    RunOutcome startupFailure(ErrorCode code, std::string_view message);
    // Start-up from the data area on, the dialogue and the end sequence.
    RunOutcome runFromStartUp(std::uint32_t dataArea);
    // A fatal end whose end sequence could not run to its end (it ran out of
    // memory itself): what can be given back is, and the outcome is made.
    RunOutcome endWithoutSequence(ErrorCode code);

    Machine& machine_;
    RunState state_;
    bool dialogueBegun_ = false;
};

}  // namespace velmor
