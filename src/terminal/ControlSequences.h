#pragma once
// Control sequences sent from more than one place: the run's take-over and give
// back of the terminal, and the crash and stop paths that give it back too.
#include <string_view>

namespace velmor::sequence {

inline constexpr std::string_view keypadApplication = "\x1b=";  // DECKPAM
inline constexpr std::string_view keypadNumeric = "\x1b>";      // DECKPNM

}  // namespace velmor::sequence
