#pragma once
// The message table: every numbered error's text, and the other texts the system
// shows. One row per key; a lookup takes the first row whose key matches.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

using MessageKey = std::uint16_t;

namespace message {
inline constexpr MessageKey numberedErrorBase = 0x1000;  // + the error number
inline constexpr MessageKey unprintableError = 0x10FF;
inline constexpr MessageKey redoFromStart = 0x8000;
inline constexpr MessageKey hitAnyKey = 0x8007;
inline constexpr MessageKey in = 0x8008;
inline constexpr MessageKey module = 0x800B;
inline constexpr MessageKey atAddress = 0x800C;
inline constexpr MessageKey breakNotice = 0x800D;
}  // namespace message

// The text of the first row with that key, or none.
std::optional<std::string_view> messageText(MessageKey key);

// The message of a numbered error as the report shows it: its own text, or
// "Unprintable error" when it has none.
std::string_view errorMessage(std::uint16_t errorNumber);

}  // namespace velmor
