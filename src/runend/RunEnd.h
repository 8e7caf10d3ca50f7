#pragma once
// How control leaves the page dialogue. A failure and the interruption do not
// return: each throws the one internal exception type, RunEnding. Answer input
// catches a fatal one only while it converts an answer (the intercept); the run
// frame catches every one at the top, writes the report of a fatal error and runs
// the end sequence. The orderly end is the dialogue's last step and returns with
// it: nothing is left to unwind.
#include <cstdint>

namespace velmor {

// 1 to 255: the numbered errors; 0x9800 and above: the start-up failures.
using ErrorCode = std::uint16_t;

namespace error {
inline constexpr ErrorCode illegalFunctionCall = 5;
inline constexpr ErrorCode overflow = 6;
inline constexpr ErrorCode outOfMemory = 7;
inline constexpr ErrorCode divisionByZero = 11;
inline constexpr ErrorCode outOfStringSpace = 14;
inline constexpr ErrorCode stringFormulaTooComplex = 16;
inline constexpr ErrorCode deviceFault = 25;
inline constexpr ErrorCode outOfPaper = 27;
inline constexpr ErrorCode internalError = 51;
inline constexpr ErrorCode badFileNameOrNumber = 52;
inline constexpr ErrorCode fileNotFound = 53;
inline constexpr ErrorCode fileAlreadyOpen = 55;
inline constexpr ErrorCode deviceIoError = 57;
inline constexpr ErrorCode diskFull = 61;
inline constexpr ErrorCode inputPastEndOfFile = 62;
inline constexpr ErrorCode badFileName = 64;
inline constexpr ErrorCode tooManyFiles = 67;
inline constexpr ErrorCode deviceUnavailable = 68;
inline constexpr ErrorCode permissionDenied = 70;
inline constexpr ErrorCode diskNotReady = 71;
inline constexpr ErrorCode diskMediaError = 72;
inline constexpr ErrorCode pathFileAccessError = 75;
inline constexpr ErrorCode pathNotFound = 76;
inline constexpr ErrorCode requiresNewerSystem = 0x9800;
inline constexpr ErrorCode startupOutOfMemory = 0x9802;
}  // namespace error

struct RunEnding {
    enum class Kind : std::uint8_t { orderly, interrupted, fatal };
    Kind kind;
    ErrorCode code = 0;  // the ErrorCode of a fatal end
    int signal = 0;      // the signal behind an interruption; 0 for the key
};

// A failure: goes to the intercept of answer input when one is held, else to the
// fatal report and the end of the run.
[[noreturn]] void raiseError(ErrorCode code);
// The orderly end, the last step of the page dialogue: the dialogue returns right
// after it, and the run frame then runs the end sequence of the orderly end.
void endRun();
// The interruption: Ctrl+C or Ctrl+Break read by the line editor, or a signal
// (its number) that arrived as that key.
[[noreturn]] void breakRun(int signal);

}  // namespace velmor
