#pragma once
// The line editor: reads the answer line for a question, starting at the cursor
// right after the prompt. The line may run over several rows and is edited
// anywhere until Enter ends it.
#include <array>
#include <cstdint>
#include <string>

namespace velmor {

class Console;

struct AnswerLine {
    static constexpr std::uint16_t kMaxLength = 255;
    static constexpr int kMaxPending = 16;

    std::array<std::uint8_t, kMaxLength + 1> text{};  // length characters, then a 0
    std::uint16_t length = 0;
    std::uint16_t cursorIndex = 0;
    bool insertMode = false;
    bool done = false;
    std::array<std::uint8_t, kMaxPending> pendingKeys{};
    int pendingCount = 0;
    std::uint16_t redrawFrom = 0;
    std::uint16_t screenIndex = 0;
    std::uint16_t oldLength = 0;
};

// What a key means to the editor.
struct EditorKey {
    enum class Kind : std::uint8_t { character, editingCode, functionKey, noMeaning, ignored };
    Kind kind = Kind::ignored;
    std::uint8_t value = 0;  // the character, the editing code, or the function key's number
    friend bool operator==(const EditorKey&, const EditorKey&) = default;
};

// A keyboard key (character code and scan code).
EditorKey translateKey(std::uint8_t character, std::uint8_t scanCode);
// A byte of a redirected standard input (not CR or LF, which end the line).
EditorKey translateInputByte(std::uint8_t byte);

// Reads one line; returns it (0 to 255 bytes) with the cursor hidden. Ctrl+C and
// Ctrl+Break end the run through the interruption; the end of a redirected
// standard input raises 62 "Input past end of file".
std::string editLine(Console& console);

}  // namespace velmor
