#pragma once
// Which control characters are typed characters. A control character (0 to 31,
// from a key or from a redirected standard input) is either typed, stored in
// the answer and shown as its glyph, or an editing code. The line editor turns
// the characters into its keys by this table; the terminal's key decoder gives
// a glyph of the display's character set below 32 only where the editor takes
// it as a typed character, since any other would edit the line instead.
#include <cstdint>

namespace velmor {

enum class ControlCharacterUse : std::uint8_t { typed, editing };

// Row c is the control character c.
inline constexpr ControlCharacterUse kControlCharacterUses[32] = {
    ControlCharacterUse::typed,    // 0: from standard input only, typed as 254
    ControlCharacterUse::typed,    // Ctrl+A
    ControlCharacterUse::editing,  // Ctrl+B: word left
    ControlCharacterUse::editing,  // Ctrl+C: the interruption
    ControlCharacterUse::typed,    // Ctrl+D
    ControlCharacterUse::editing,  // Ctrl+E: erase to the end
    ControlCharacterUse::editing,  // Ctrl+F: word right
    ControlCharacterUse::editing,  // Ctrl+G: a beep
    ControlCharacterUse::editing,  // Ctrl+H, Backspace
    ControlCharacterUse::editing,  // Ctrl+I, Tab
    ControlCharacterUse::editing,  // Ctrl+J, Ctrl+Enter
    ControlCharacterUse::editing,  // Ctrl+K: Home
    ControlCharacterUse::editing,  // Ctrl+L: a beep
    ControlCharacterUse::editing,  // Ctrl+M, Enter
    ControlCharacterUse::editing,  // Ctrl+N: End
    ControlCharacterUse::typed,    // Ctrl+O
    ControlCharacterUse::typed,    // Ctrl+P
    ControlCharacterUse::typed,    // Ctrl+Q
    ControlCharacterUse::editing,  // Ctrl+R: Ins
    ControlCharacterUse::typed,    // Ctrl+S
    ControlCharacterUse::editing,  // Ctrl+T: the function-key line
    ControlCharacterUse::editing,  // Ctrl+U: erase the line
    ControlCharacterUse::typed,    // Ctrl+V
    ControlCharacterUse::typed,    // Ctrl+W
    ControlCharacterUse::typed,    // Ctrl+X
    ControlCharacterUse::typed,    // Ctrl+Y
    ControlCharacterUse::typed,    // Ctrl+Z
    ControlCharacterUse::editing,  // 27: Esc, Ctrl+[: erase the line
    ControlCharacterUse::editing,  // Ctrl+Backslash: Right
    ControlCharacterUse::editing,  // Ctrl+]: Left
    ControlCharacterUse::editing,  // Ctrl+6 (Ctrl+^): Up, a beep
    ControlCharacterUse::editing,  // Ctrl+- (Ctrl+_): Down, a beep
};

// Whether a key's character below 32 is a typed character. A key never has the
// character 0 as a typed one: 0 is an extended key, or Ctrl+Break.
constexpr bool isTypedControlCharacter(int character) {
    return character > 0 && character < 32 &&
           kControlCharacterUses[character] == ControlCharacterUse::typed;
}

constexpr bool editingKeysEdit() {
    // Ctrl+C, Backspace, Tab, Ctrl+Enter, Enter, Ctrl+U and Esc: their glyphs
    // must never be typed.
    for (int code : {3, 8, 9, 10, 13, 21, 27})
        if (isTypedControlCharacter(code)) return false;
    return true;
}
static_assert(editingKeysEdit(), "the keys that end, break or edit the line are editing codes");

}  // namespace velmor
