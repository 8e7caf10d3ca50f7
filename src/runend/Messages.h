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
inline constexpr MessageKey requiresNewerSystem = 0x9800;
inline constexpr MessageKey startupOutOfMemory = 0x9802;
}  // namespace message

struct MessageRow {
    MessageKey key;
    std::string_view text;
};

inline constexpr MessageRow kMessageTable[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9802, "Out of memory"},
};

constexpr bool messageKeysAscend() {
    for (std::size_t i = 1; i < std::size(kMessageTable); ++i)
        if (kMessageTable[i - 1].key >= kMessageTable[i].key) return false;
    return true;
}
static_assert(messageKeysAscend(), "one row per key, in key order");

// The text of the first row with that key, or none.
constexpr std::optional<std::string_view> messageText(MessageKey key) {
    for (const MessageRow& row : kMessageTable)
        if (row.key == key) return row.text;
    return std::nullopt;
}

namespace message {
// The text of a key that the system shows by name: a key that has lost its row
// does not compile.
template <MessageKey key>
constexpr std::string_view text() {
    static_assert(messageText(key).has_value(), "every message key the system shows has its row");
    return *messageText(key);
}
}  // namespace message

// The text of a numbered error (1 to 255), or none when it has no row. Answer
// input shows it as it is (nothing for an error without text); the report
// falls back to "Unprintable error" (errorMessage).
constexpr std::optional<std::string_view> errorText(std::uint16_t errorNumber) {
    if (errorNumber < 1 || errorNumber > 255) return std::nullopt;
    return messageText(static_cast<MessageKey>(message::numberedErrorBase + errorNumber));
}

// The message of a numbered error as the report shows it: its own text, or
// "Unprintable error" when it has none.
std::string_view errorMessage(std::uint16_t errorNumber);

}  // namespace velmor
