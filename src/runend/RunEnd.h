#pragma once
// How control leaves the page dialogue. A failure and the interruption do not
// return: each throws the one internal exception type, RunEnding. Answer input
// catches a fatal one only while it converts an answer (the intercept); the run
// frame takes every one through its protected call, writes the report of a
// fatal error and runs the end sequence. The orderly end, endRun, is the
// dialogue's last step and returns with it: nothing is left to unwind.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runend/Messages.h"

namespace velmor {

// 1 to 255: the numbered errors; 0x9800 and above: the start-up failures.
using ErrorCode = std::uint16_t;

namespace error {
// A numbered error the system raises: its number, checked when the program is
// built to have its message's row, so that no raised code can lose its text.
consteval ErrorCode numbered(int number) {
    if (number < 1 || number > 255 || !errorText(static_cast<std::uint16_t>(number)))
        throw "a numbered error the system raises needs its row in the message table";
    return static_cast<ErrorCode>(number);
}

inline constexpr ErrorCode illegalFunctionCall = numbered(5);
inline constexpr ErrorCode outOfMemory = numbered(7);
inline constexpr ErrorCode outOfStringSpace = numbered(14);
inline constexpr ErrorCode stringFormulaTooComplex = numbered(16);
inline constexpr ErrorCode deviceFault = numbered(25);
inline constexpr ErrorCode outOfPaper = numbered(27);
inline constexpr ErrorCode internalError = numbered(51);
inline constexpr ErrorCode badFileNameOrNumber = numbered(52);
inline constexpr ErrorCode fileNotFound = numbered(53);
inline constexpr ErrorCode fileAlreadyOpen = numbered(55);
inline constexpr ErrorCode deviceIoError = numbered(57);
inline constexpr ErrorCode diskFull = numbered(61);
inline constexpr ErrorCode inputPastEndOfFile = numbered(62);
inline constexpr ErrorCode badFileName = numbered(64);
inline constexpr ErrorCode tooManyFiles = numbered(67);
inline constexpr ErrorCode deviceUnavailable = numbered(68);
inline constexpr ErrorCode permissionDenied = numbered(70);
inline constexpr ErrorCode diskNotReady = numbered(71);
inline constexpr ErrorCode diskMediaError = numbered(72);
inline constexpr ErrorCode pathFileAccessError = numbered(75);
inline constexpr ErrorCode pathNotFound = numbered(76);
// The start-up failures are the keys of their messages.
inline constexpr ErrorCode requiresNewerSystem = message::requiresNewerSystem;
inline constexpr ErrorCode startupOutOfMemory = message::startupOutOfMemory;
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
// The interruption: Ctrl+C or Ctrl+Break read by the line editor, or a signal
// (its number) that arrived as that key.
[[noreturn]] void breakRun(int signal);
// The orderly end, the last step of the page dialogue. Unlike the other two it
// returns: the dialogue returns what it gives, and the run frame then runs the
// end sequence.
constexpr RunEnding endRun() { return RunEnding{RunEnding::Kind::orderly}; }

// How a protected call ended.
struct CallEnd {
    enum class Kind : std::uint8_t {
        returned,     // the body returned
        runEnding,    // a RunEnding left it: a failure or the interruption
        outOfMemory,  // an allocation failed (std::bad_alloc)
        unexpected,   // any other exception
    };
    Kind kind = Kind::returned;
    // The end it stands for: the RunEnding that left the body; 7 "Out of
    // memory" for a failed allocation; 51 "Internal error" for anything else;
    // when the body returned, the end it returned, else the orderly end.
    RunEnding ending{RunEnding::Kind::orderly};
    bool returned() const { return kind == Kind::returned; }
};

// Calls `body` in the manner of a scripting language's protected call: whatever
// leaves it, it is caught here and told as the CallEnd, and nothing escapes.
// This is the one place that catches every exception: each level of the run
// that must go on after a failure below it (the end sequence after the
// dialogue, a start-up failure after the building of the run) calls what may
// fail through it.
// A body that returns a RunEnding (the dialogue, with endRun) has it as the
// CallEnd's ending.
template <typename Body>
CallEnd protectedCall(Body&& body) noexcept {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Body>, RunEnding>) {
            return {CallEnd::Kind::returned, std::forward<Body>(body)()};
        } else {
            std::forward<Body>(body)();
            return {};
        }
    } catch (const RunEnding& ending) {
        return {CallEnd::Kind::runEnding, ending};
    } catch (const std::bad_alloc&) {
        return {CallEnd::Kind::outOfMemory, {RunEnding::Kind::fatal, error::outOfMemory, 0}};
    } catch (...) {
        return {CallEnd::Kind::unexpected, {RunEnding::Kind::fatal, error::internalError, 0}};
    }
}

}  // namespace velmor
