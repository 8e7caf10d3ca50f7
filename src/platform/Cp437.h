#pragma once
// Code page 437, the display's character set: every byte value has a glyph.
#include <cstdint>
#include <string>

namespace velmor {

// The glyph of a byte as a Unicode code point. Byte 0 is shown as a blank.
char32_t cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is the code point, or -1 when code page 437 has none.
// The control codes 0 to 31 and 127 map to themselves.
int unicodeToCp437(char32_t codePoint);
// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace velmor
