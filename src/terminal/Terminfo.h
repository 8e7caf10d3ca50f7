#pragma once
// A compiled terminfo entry (the format of term(5)), read for the two things the
// system asks of it: whether the terminal can place the cursor (cup), and the
// strings its keys send. Pure: the bytes of the file go in, the answers come out;
// finding and reading the file is the system layer's work.
//
// The format: a header of six little-endian 16-bit numbers (the magic, 0432 for
// 16-bit numbers or 01036 for 32-bit ones; the sizes of the names, the booleans,
// the numbers, the string offsets and the string table), the names, the
// booleans, a pad byte to an even offset, the numbers, the string offsets (-1
// absent, -2 cancelled) and the string table. An extended section may follow; no
// capability the system reads lives there, so it is not read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor {

// The key capabilities the system reads, by their terminfo names.
enum class TerminfoKey : std::uint8_t {
    kich1,  // Ins
    kdch1,  // Del
    khome,
    kend,
    kpp,  // PgUp
    knp,  // PgDn
    kcuu1,
    kcud1,
    kcub1,
    kcuf1,
    kf1,
    kf2,
    kf3,
    kf4,
    kf5,
    kf6,
    kf7,
    kf8,
    kf9,
    kf10,
    kf11,
    kf12,
    kent,  // keypad Enter
    kbs,   // Backspace
    kcbt,  // Shift+Tab
    ka1,   // the keypad's corners and centre, as its cursor keys: upper left (Home),
    ka3,   // upper right (PgUp),
    kb2,   // centre,
    kc1,   // lower left (End),
    kc3,   // lower right (PgDn)
};

struct KeyString {
    TerminfoKey key;
    std::string bytes;
    friend bool operator==(const KeyString&, const KeyString&) = default;
};

struct TerminfoEntry {
    std::string names;          // the entry's names, "xterm-256color|xterm with 256 colors"
    bool placesCursor = false;  // it has cup
    std::vector<KeyString> keys;
};

// The entry in the compiled bytes; nothing when they are not a well-formed entry.
std::optional<TerminfoEntry> parseTerminfo(std::span<const std::uint8_t> compiled);

// The terminfo name of a key capability ("kich1").
const char* terminfoName(TerminfoKey key);

}  // namespace velmor
