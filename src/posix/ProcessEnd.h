#pragma once
// How the process ends after an interruption: by the signal itself.
#include <cstdint>

#include "platform/System.h"

namespace velmor {

// Who an ending signal is sent to: this process alone, or its whole process
// group when that is the terminal's foreground group.
enum class SignalReach : std::uint8_t { process, foregroundGroup };

// Ends the process by the signal, with its default disposition. The Ctrl+C key
// typed at the terminal reaches the whole process group when it is the
// terminal's foreground group, as the terminal's own interrupt character would
// (a calling script's loop then stops too); a signal that was sent, and a byte 3
// in redirected answers, end this process alone.
[[noreturn]] void endBySignal(int signal, SignalReach reach);

// Ends the process after an interruption: by the signal that caused it, or, for
// signal 0 (the Ctrl+C or Ctrl+Break key), by SIGINT, which reaches the
// foreground group when the keys came from the terminal.
[[noreturn]] void endByInterruption(int signal, KeySource keys);

}  // namespace velmor
