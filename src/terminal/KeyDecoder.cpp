#include "terminal/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "platform/ControlCharacters.h"
#include "platform/Cp437.h"

namespace velmor {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kBel = 0x07;

// "No key": in a table cell, the combination is ignored. The decoder never hands it out
// (it would read as Ctrl+Break).
constexpr PcKey kNoKey{0, 0};
constexpr PcKey kEscKey{27, 1};

// ---------------------------------------------------------------------------------------
// The extended keys and what each gives with the modifiers, as the PC keyboard gives them.
// When several modifiers are held, Alt wins over Ctrl, and Ctrl over Shift, as on a PC. With
// Shift a cursor key is the plain key. The Ctrl and Alt scan codes of the cursor keys other
// than those the line editor uses (Ctrl+Up 141, Alt+Left 155, ...) are the PC's own; they
// stand in none of the editor's tables, so the editor ignores them.

enum class KeyId : std::uint8_t {
    up,
    down,
    right,
    left,
    home,
    end,
    pageUp,
    pageDown,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    backTab,
    enter,
    keypadEnter,
    keypadCentre,
    keypadEquals,
    keypadStar,
    keypadPlus,
    keypadComma,
    keypadMinus,
    keypadPoint,
    keypadSlash,
    keypad0,
    keypad1,
    keypad2,
    keypad3,
    keypad4,
    keypad5,
    keypad6,
    keypad7,
    keypad8,
    keypad9,
    count,
};

struct KeyRow {
    KeyId id;
    PcKey plain, shift, ctrl, alt;
};

constexpr KeyRow kKeyRows[] = {
    // Cursor keys.
    {KeyId::up, {0, 72}, {0, 72}, {0, 141}, {0, 152}},
    {KeyId::down, {0, 80}, {0, 80}, {0, 145}, {0, 160}},
    {KeyId::right, {0, 77}, {0, 77}, {0, 116}, {0, 157}},
    {KeyId::left, {0, 75}, {0, 75}, {0, 115}, {0, 155}},
    {KeyId::home, {0, 71}, {0, 71}, {0, 119}, {0, 151}},
    {KeyId::end, {0, 79}, {0, 79}, {0, 117}, {0, 159}},
    {KeyId::pageUp, {0, 73}, {0, 73}, {0, 132}, {0, 153}},
    {KeyId::pageDown, {0, 81}, {0, 81}, {0, 118}, {0, 161}},
    {KeyId::insert, {0, 82}, {0, 82}, {0, 146}, {0, 162}},
    {KeyId::del, {0, 83}, {0, 83}, {0, 147}, {0, 163}},
    // Function keys.
    {KeyId::f1, {0, 59}, {0, 84}, {0, 94}, {0, 104}},
    {KeyId::f2, {0, 60}, {0, 85}, {0, 95}, {0, 105}},
    {KeyId::f3, {0, 61}, {0, 86}, {0, 96}, {0, 106}},
    {KeyId::f4, {0, 62}, {0, 87}, {0, 97}, {0, 107}},
    {KeyId::f5, {0, 63}, {0, 88}, {0, 98}, {0, 108}},
    {KeyId::f6, {0, 64}, {0, 89}, {0, 99}, {0, 109}},
    {KeyId::f7, {0, 65}, {0, 90}, {0, 100}, {0, 110}},
    {KeyId::f8, {0, 66}, {0, 91}, {0, 101}, {0, 111}},
    {KeyId::f9, {0, 67}, {0, 92}, {0, 102}, {0, 112}},
    {KeyId::f10, {0, 68}, {0, 93}, {0, 103}, {0, 113}},
    {KeyId::f11, {0, 133}, {0, 135}, {0, 137}, {0, 139}},
    {KeyId::f12, {0, 134}, {0, 136}, {0, 138}, {0, 140}},
    // Shift+Tab: the terminal sends it as a key of its own; Ctrl and Alt give Ctrl+Tab and
    // Alt+Tab.
    {KeyId::backTab, {0, 15}, {0, 15}, {0, 148}, {0, 165}},
    // Enter as the terminals that tell Ctrl+Enter apart from it report it (CSI 13;m u,
    // CSI 27;m;13 ~).
    {KeyId::enter, {13, 28}, {13, 28}, {10, 28}, {0, 28}},
    // The keypad in application mode: Enter, and characters with the scan code of their
    // keypad key. Ctrl and Alt with a keypad character give nothing.
    {KeyId::keypadEnter, {13, 28}, {13, 28}, {10, 28}, {0, 166}},
    // The keypad's centre with NumLock off, as a terminal's entry names it (kb2).
    {KeyId::keypadCentre, {0, 76}, {0, 76}, {0, 143}, kNoKey},
    {KeyId::keypadEquals, {'=', 13}, {'=', 13}, kNoKey, kNoKey},
    {KeyId::keypadStar, {'*', 55}, {'*', 55}, kNoKey, kNoKey},
    {KeyId::keypadPlus, {'+', 78}, {'+', 78}, kNoKey, kNoKey},
    {KeyId::keypadComma, {',', 51}, {',', 51}, kNoKey, kNoKey},
    {KeyId::keypadMinus, {'-', 74}, {'-', 74}, kNoKey, kNoKey},
    {KeyId::keypadPoint, {'.', 83}, {'.', 83}, kNoKey, kNoKey},
    {KeyId::keypadSlash, {'/', 53}, {'/', 53}, kNoKey, kNoKey},
    {KeyId::keypad0, {'0', 82}, {'0', 82}, kNoKey, kNoKey},
    {KeyId::keypad1, {'1', 79}, {'1', 79}, kNoKey, kNoKey},
    {KeyId::keypad2, {'2', 80}, {'2', 80}, kNoKey, kNoKey},
    {KeyId::keypad3, {'3', 81}, {'3', 81}, kNoKey, kNoKey},
    {KeyId::keypad4, {'4', 75}, {'4', 75}, kNoKey, kNoKey},
    {KeyId::keypad5, {'5', 76}, {'5', 76}, kNoKey, kNoKey},
    {KeyId::keypad6, {'6', 77}, {'6', 77}, kNoKey, kNoKey},
    {KeyId::keypad7, {'7', 71}, {'7', 71}, kNoKey, kNoKey},
    {KeyId::keypad8, {'8', 72}, {'8', 72}, kNoKey, kNoKey},
    {KeyId::keypad9, {'9', 73}, {'9', 73}, kNoKey, kNoKey},
};

constexpr bool keyRowsInOrder() {
    if (std::size(kKeyRows) != static_cast<std::size_t>(KeyId::count)) return false;
    for (std::size_t i = 0; i < std::size(kKeyRows); ++i)
        if (static_cast<std::size_t>(kKeyRows[i].id) != i || kKeyRows[i].plain == kNoKey)
            return false;
    return true;
}
static_assert(keyRowsInOrder(), "one row per KeyId, in enum order, each with a plain key");

// Modifier bits, from the terminal's parameter m = 1 + bits or implied by the sequence.
using Modifiers = std::uint8_t;
constexpr Modifiers kShift = 1;
constexpr Modifiers kAlt = 2;
constexpr Modifiers kCtrl = 4;

// The modifier parameter m: bit 0 Shift, bit 1 Alt, bit 2 Ctrl, bit 3 Meta (taken as Alt).
// Higher bits (Caps Lock, Num Lock in some terminals) do not change the key. Absent (-1) is
// no modifier; 0 is malformed.
std::optional<Modifiers> modifiersOfParameter(int m) {
    if (m == -1) return Modifiers{0};
    if (m < 1) return std::nullopt;
    const int bits = m - 1;
    Modifiers result = 0;
    if (bits & 1) result |= kShift;
    if (bits & (2 | 8)) result |= kAlt;
    if (bits & 4) result |= kCtrl;
    return result;
}

PcKey resolve(KeyId id, Modifiers modifiers) {
    const KeyRow& row = kKeyRows[static_cast<std::size_t>(id)];
    if (modifiers & kAlt) return row.alt;
    if (modifiers & kCtrl) return row.ctrl;
    if (modifiers & kShift) return row.shift;
    return row.plain;
}

// ---------------------------------------------------------------------------------------
// The sequences.

enum class Introducer : std::uint8_t { csi, ss3 };

// CSI X and SS3 X, with or without the modifier parameter.
struct FinalRow {
    Introducer introducer;
    char final;
    KeyId key;
    Modifiers implied;
};

constexpr FinalRow kFinalRows[] = {
    // Cursor keys, xterm and all others; SS3 in cursor-key application mode.
    {Introducer::csi, 'A', KeyId::up, 0},
    {Introducer::csi, 'B', KeyId::down, 0},
    {Introducer::csi, 'C', KeyId::right, 0},
    {Introducer::csi, 'D', KeyId::left, 0},
    {Introducer::ss3, 'A', KeyId::up, 0},
    {Introducer::ss3, 'B', KeyId::down, 0},
    {Introducer::ss3, 'C', KeyId::right, 0},
    {Introducer::ss3, 'D', KeyId::left, 0},
    // Home and End, xterm.
    {Introducer::csi, 'H', KeyId::home, 0},
    {Introducer::csi, 'F', KeyId::end, 0},
    {Introducer::ss3, 'H', KeyId::home, 0},
    {Introducer::ss3, 'F', KeyId::end, 0},
    // F1-F4: SS3 P..S plain, CSI 1;m P..S with modifiers (and the old SS3 m P..S).
    {Introducer::ss3, 'P', KeyId::f1, 0},
    {Introducer::ss3, 'Q', KeyId::f2, 0},
    {Introducer::ss3, 'R', KeyId::f3, 0},
    {Introducer::ss3, 'S', KeyId::f4, 0},
    {Introducer::csi, 'P', KeyId::f1, 0},
    {Introducer::csi, 'Q', KeyId::f2, 0},
    {Introducer::csi, 'R', KeyId::f3, 0},
    {Introducer::csi, 'S', KeyId::f4, 0},
    // Shift+Tab.
    {Introducer::csi, 'Z', KeyId::backTab, 0},
    // rxvt: CSI a..d are Shift+Up..Left, SS3 a..d Ctrl+Up..Left.
    {Introducer::csi, 'a', KeyId::up, kShift},
    {Introducer::csi, 'b', KeyId::down, kShift},
    {Introducer::csi, 'c', KeyId::right, kShift},
    {Introducer::csi, 'd', KeyId::left, kShift},
    {Introducer::ss3, 'a', KeyId::up, kCtrl},
    {Introducer::ss3, 'b', KeyId::down, kCtrl},
    {Introducer::ss3, 'c', KeyId::right, kCtrl},
    {Introducer::ss3, 'd', KeyId::left, kCtrl},
    // The keypad in application mode (ESC =).
    {Introducer::ss3, 'M', KeyId::keypadEnter, 0},
    {Introducer::ss3, 'X', KeyId::keypadEquals, 0},
    {Introducer::ss3, 'j', KeyId::keypadStar, 0},
    {Introducer::ss3, 'k', KeyId::keypadPlus, 0},
    {Introducer::ss3, 'l', KeyId::keypadComma, 0},
    {Introducer::ss3, 'm', KeyId::keypadMinus, 0},
    {Introducer::ss3, 'n', KeyId::keypadPoint, 0},
    {Introducer::ss3, 'o', KeyId::keypadSlash, 0},
    {Introducer::ss3, 'p', KeyId::keypad0, 0},
    {Introducer::ss3, 'q', KeyId::keypad1, 0},
    {Introducer::ss3, 'r', KeyId::keypad2, 0},
    {Introducer::ss3, 's', KeyId::keypad3, 0},
    {Introducer::ss3, 't', KeyId::keypad4, 0},
    {Introducer::ss3, 'u', KeyId::keypad5, 0},
    {Introducer::ss3, 'v', KeyId::keypad6, 0},
    {Introducer::ss3, 'w', KeyId::keypad7, 0},
    {Introducer::ss3, 'x', KeyId::keypad8, 0},
    {Introducer::ss3, 'y', KeyId::keypad9, 0},
};

// CSI n ~ (and CSI n ; m ~, and rxvt's CSI n $, n ^, n @).
struct NumberRow {
    int number;
    KeyId key;
    Modifiers implied;
};

constexpr NumberRow kNumberRows[] = {
    // Editing keys; 1 and 4 are Home and End in tmux and the Linux console, 7 and 8 in rxvt.
    {1, KeyId::home, 0},
    {2, KeyId::insert, 0},
    {3, KeyId::del, 0},
    {4, KeyId::end, 0},
    {5, KeyId::pageUp, 0},
    {6, KeyId::pageDown, 0},
    {7, KeyId::home, 0},
    {8, KeyId::end, 0},
    // F1-F4 in rxvt, F5-F12 everywhere.
    {11, KeyId::f1, 0},
    {12, KeyId::f2, 0},
    {13, KeyId::f3, 0},
    {14, KeyId::f4, 0},
    {15, KeyId::f5, 0},
    {17, KeyId::f6, 0},
    {18, KeyId::f7, 0},
    {19, KeyId::f8, 0},
    {20, KeyId::f9, 0},
    {21, KeyId::f10, 0},
    {23, KeyId::f11, 0},
    {24, KeyId::f12, 0},
    // Shift+F3-F10 in the Linux console and rxvt (their Shift+F1 and F2 send 23 and 24,
    // which stay F11 and F12).
    {25, KeyId::f3, kShift},
    {26, KeyId::f4, kShift},
    {28, KeyId::f5, kShift},
    {29, KeyId::f6, kShift},
    {31, KeyId::f7, kShift},
    {32, KeyId::f8, kShift},
    {33, KeyId::f9, kShift},
    {34, KeyId::f10, kShift},
};

// The finals after a number: '~' plain, and rxvt's modifier finals.
struct NumberFinalRow {
    char final;
    Modifiers implied;
};

constexpr NumberFinalRow kNumberFinalRows[] = {
    {'~', 0},
    {'$', kShift},
    {'^', kCtrl},
    {'@', kCtrl | kShift},
};

// The ECMA-48 editing functions that st sends for its editing keys while the keypad is in
// its normal mode: CSI 4 h (insert mode on) and CSI P (delete a character), and their
// Shift and Ctrl forms; and for End with Ctrl or Shift the erasures CSI J and CSI K (its
// Ctrl+Home is Home, CSI H, and its Shift+Home CSI 2 J). With Shift a cursor key is the
// plain key, as on a PC.
struct EditingFunctionRow {
    char final;
    int parameter;  // -1: none
    KeyId key;
    Modifiers implied;
};

constexpr EditingFunctionRow kEditingFunctionRows[] = {
    {'h', 4, KeyId::insert, 0},       // Ins
    {'l', 4, KeyId::insert, kShift},  // Shift+Ins
    {'P', -1, KeyId::del, 0},         // Del
    {'K', 2, KeyId::del, kShift},     // Shift+Del
    {'L', -1, KeyId::insert, kCtrl},  // Ctrl+Ins
    {'M', -1, KeyId::del, kCtrl},     // Ctrl+Del
    {'J', -1, KeyId::end, kCtrl},     // Ctrl+End
    {'K', -1, KeyId::end, kShift},    // Shift+End
    {'J', 2, KeyId::home, kShift},    // Shift+Home
};

// The Linux console's F1-F5: CSI [ A .. CSI [ E.
struct LinuxFunctionRow {
    char final;
    KeyId key;
};

constexpr LinuxFunctionRow kLinuxFunctionRows[] = {
    {'A', KeyId::f1}, {'B', KeyId::f2}, {'C', KeyId::f3}, {'D', KeyId::f4}, {'E', KeyId::f5},
};

template <typename Row, typename SameKey>
constexpr bool unique(const Row* rows, std::size_t count, SameKey same) {
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (same(rows[i], rows[j])) return false;
    return true;
}
static_assert(unique(kFinalRows, std::size(kFinalRows),
                     [](const FinalRow& a, const FinalRow& b) {
                         return a.introducer == b.introducer && a.final == b.final;
                     }),
              "one row per introducer and final byte");
static_assert(unique(kNumberRows, std::size(kNumberRows),
                     [](const NumberRow& a, const NumberRow& b) { return a.number == b.number; }),
              "one row per CSI number");
static_assert(unique(kNumberFinalRows, std::size(kNumberFinalRows),
                     [](const NumberFinalRow& a, const NumberFinalRow& b) {
                         return a.final == b.final;
                     }),
              "one row per number final");
static_assert(unique(kEditingFunctionRows, std::size(kEditingFunctionRows),
                     [](const EditingFunctionRow& a, const EditingFunctionRow& b) {
                         return a.final == b.final && a.parameter == b.parameter;
                     }),
              "one row per editing function");
static_assert(unique(kLinuxFunctionRows, std::size(kLinuxFunctionRows),
                     [](const LinuxFunctionRow& a, const LinuxFunctionRow& b) {
                         return a.final == b.final;
                     }),
              "one row per Linux console final");

const FinalRow* findFinal(Introducer introducer, std::uint8_t final) {
    for (const FinalRow& row : kFinalRows)
        if (row.introducer == introducer && static_cast<std::uint8_t>(row.final) == final)
            return &row;
    return nullptr;
}

const NumberRow* findNumber(int number) {
    for (const NumberRow& row : kNumberRows)
        if (row.number == number) return &row;
    return nullptr;
}

const EditingFunctionRow* findEditingFunction(std::uint8_t final, int parameter) {
    for (const EditingFunctionRow& row : kEditingFunctionRows)
        if (static_cast<std::uint8_t>(row.final) == final && row.parameter == parameter)
            return &row;
    return nullptr;
}

const NumberFinalRow* findNumberFinal(std::uint8_t final) {
    for (const NumberFinalRow& row : kNumberFinalRows)
        if (static_cast<std::uint8_t>(row.final) == final) return &row;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Plain bytes.

// The control bytes 0-31 and 127: the key each is, and the key it is after an ESC (Alt).
// The scan code of Ctrl+letter is the letter's. ESC's own row is what a lone ESC becomes.
struct ControlRow {
    std::uint8_t byte;
    PcKey plain;
    PcKey alt;
};

constexpr ControlRow kControlRows[] = {
    {0x00, {0, 3}, kNoKey},     // Ctrl+2, Ctrl+Space: a key with no meaning
    {0x01, {1, 30}, kNoKey},    // Ctrl+A
    {0x02, {2, 48}, kNoKey},    // Ctrl+B
    {0x03, {3, 46}, kNoKey},    // Ctrl+C
    {0x04, {4, 32}, kNoKey},    // Ctrl+D
    {0x05, {5, 18}, kNoKey},    // Ctrl+E
    {0x06, {6, 33}, kNoKey},    // Ctrl+F
    {0x07, {7, 34}, kNoKey},    // Ctrl+G
    {0x08, {8, 14}, {0, 14}},   // Ctrl+H and Ctrl+Backspace: Backspace
    {0x09, {9, 15}, {0, 165}},  // Tab
    {0x0A, {13, 28}, {0, 28}},  // Enter: LF, as in every Linux line editor (and Ctrl+J)
    {0x0B, {11, 37}, kNoKey},   // Ctrl+K
    {0x0C, {12, 38}, kNoKey},   // Ctrl+L
    {0x0D, {13, 28}, {0, 28}},  // Enter
    {0x0E, {14, 49}, kNoKey},   // Ctrl+N
    {0x0F, {15, 24}, kNoKey},   // Ctrl+O
    {0x10, {16, 25}, kNoKey},   // Ctrl+P
    {0x11, {17, 16}, kNoKey},   // Ctrl+Q
    {0x12, {18, 19}, kNoKey},   // Ctrl+R
    {0x13, {19, 31}, kNoKey},   // Ctrl+S
    {0x14, {20, 20}, kNoKey},   // Ctrl+T
    {0x15, {21, 22}, kNoKey},   // Ctrl+U
    {0x16, {22, 47}, kNoKey},   // Ctrl+V
    {0x17, {23, 17}, kNoKey},   // Ctrl+W
    {0x18, {24, 45}, kNoKey},   // Ctrl+X (CAN: cancels a sequence it interrupts)
    {0x19, {25, 21}, kNoKey},   // Ctrl+Y
    {0x1A, {26, 44}, kNoKey},   // Ctrl+Z (SUB: cancels a sequence it interrupts)
    {0x1B, kEscKey, kNoKey},    // Esc, once nothing follows it
    {0x1C, {28, 43}, kNoKey},   // Ctrl+Backslash
    {0x1D, {29, 27}, kNoKey},   // Ctrl+]
    {0x1E, {30, 7}, kNoKey},    // Ctrl+6 (Ctrl+^)
    {0x1F, {31, 12}, kNoKey},   // Ctrl+- (Ctrl+_)
    {0x7F, {8, 14}, {0, 14}},   // Backspace
};

constexpr bool controlRowsInOrder() {
    if (std::size(kControlRows) != 33 || kControlRows[32].byte != 0x7F) return false;
    for (std::size_t i = 0; i < 32; ++i)
        if (kControlRows[i].byte != i) return false;
    return true;
}
static_assert(controlRowsInOrder(), "the rows of 0-31 in order, then 127");

const ControlRow& controlRow(std::uint8_t byte) {
    return byte == 0x7F ? kControlRows[32] : kControlRows[byte];
}

// The keys of a US layout that type the printable ASCII characters: scan code, then the
// character without and with Shift.
struct TypingKeyRow {
    std::uint8_t scanCode;
    char plain;
    char shifted;
};

constexpr TypingKeyRow kTypingKeyRows[] = {
    {2, '1', '!'},  {3, '2', '@'},   {4, '3', '#'},  {5, '4', '$'},  {6, '5', '%'},
    {7, '6', '^'},  {8, '7', '&'},   {9, '8', '*'},  {10, '9', '('}, {11, '0', ')'},
    {12, '-', '_'}, {13, '=', '+'},  {16, 'q', 'Q'}, {17, 'w', 'W'}, {18, 'e', 'E'},
    {19, 'r', 'R'}, {20, 't', 'T'},  {21, 'y', 'Y'}, {22, 'u', 'U'}, {23, 'i', 'I'},
    {24, 'o', 'O'}, {25, 'p', 'P'},  {26, '[', '{'}, {27, ']', '}'}, {30, 'a', 'A'},
    {31, 's', 'S'}, {32, 'd', 'D'},  {33, 'f', 'F'}, {34, 'g', 'G'}, {35, 'h', 'H'},
    {36, 'j', 'J'}, {37, 'k', 'K'},  {38, 'l', 'L'}, {39, ';', ':'}, {40, '\'', '"'},
    {41, '`', '~'}, {43, '\\', '|'}, {44, 'z', 'Z'}, {45, 'x', 'X'}, {46, 'c', 'C'},
    {47, 'v', 'V'}, {48, 'b', 'B'},  {49, 'n', 'N'}, {50, 'm', 'M'}, {51, ',', '<'},
    {52, '.', '>'}, {53, '/', '?'},  {57, ' ', ' '},
};

constexpr std::uint8_t kSpaceScanCode = 57;

// The scan code of each printable character, indexed by the character.
constexpr auto kScanCodeOfCharacter = [] {
    std::array<std::uint8_t, 0x80> codes{};
    for (const TypingKeyRow& row : kTypingKeyRows) {
        codes[static_cast<std::uint8_t>(row.plain)] = row.scanCode;
        codes[static_cast<std::uint8_t>(row.shifted)] = row.scanCode;
    }
    return codes;
}();

constexpr bool everyPrintableOnceOnAKey() {
    for (int c = 0x20; c < 0x7F; ++c) {
        int seen = 0;
        for (const TypingKeyRow& row : kTypingKeyRows) {
            if (row.plain == c) ++seen;
            if (row.shifted == c && row.shifted != row.plain) ++seen;
        }
        if (seen != 1) return false;
    }
    return true;
}
static_assert(everyPrintableOnceOnAKey(), "each printable ASCII character on exactly one key");

PcKey typedKey(std::uint8_t character) { return {character, kScanCodeOfCharacter[character]}; }

// Alt with the key of a printable character, as on a PC, where Shift does not matter under
// Alt: the top row (1 to 0, -, =) gives 120 to 131, Alt+Space is a space, every other key
// gives its own scan code with no character (Alt+A is 30).
PcKey altTypedKey(std::uint8_t character) {
    const std::uint8_t scanCode = kScanCodeOfCharacter[character];
    if (scanCode >= 2 && scanCode <= 13) return {0, static_cast<std::uint8_t>(scanCode + 118)};
    if (scanCode == kSpaceScanCode) return {' ', kSpaceScanCode};
    return {0, scanCode};
}

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The numeric parameters of a CSI or SS3 body: at most three, ';'-separated, each absent
// (-1) or a decimal number. Anything else (a private marker, a sub-parameter, an
// intermediate, a fourth parameter) is no key.
struct Parameters {
    static constexpr int kMost = 3;
    int count = 0;
    int values[kMost] = {-1, -1, -1};
};

std::optional<Parameters> parseParameters(std::span<const std::uint8_t> body) {
    Parameters parameters;
    if (body.empty()) return parameters;
    parameters.count = 1;
    for (std::uint8_t byte : body) {
        int& value = parameters.values[parameters.count - 1];
        if (isDigit(byte)) {
            // Saturates: no key has a number anywhere near the limit.
            value = std::min((value < 0 ? 0 : value * 10) + (byte - '0'), 100000);
        } else if (byte == ';' && parameters.count < Parameters::kMost) {
            ++parameters.count;
        } else {
            return std::nullopt;
        }
    }
    return parameters;
}

// The modifiers of the letter forms CSI X, CSI 1;m X, SS3 X, SS3 m X and SS3 1;m X.
std::optional<Modifiers> letterFormModifiers(const Parameters& parameters, Introducer introducer) {
    switch (parameters.count) {
    case 0: return Modifiers{0};
    case 1:
        if (introducer == Introducer::ss3) return modifiersOfParameter(parameters.values[0]);
        if (parameters.values[0] == -1 || parameters.values[0] == 1) return Modifiers{0};
        return std::nullopt;
    case 2:
        if (parameters.values[0] != -1 && parameters.values[0] != 1) return std::nullopt;
        return modifiersOfParameter(parameters.values[1]);
    default: return std::nullopt;
    }
}

PcKey keyOfCharacter(char32_t codePoint, Modifiers modifiers) {
    // Alt with a character beyond ASCII is a key with no meaning.
    if (modifiers & kAlt) return kNoMeaningKey;
    const int code = unicodeToCp437(codePoint);
    // No code, or the glyph of an editing code: see kNoMeaningKey.
    if (code < 0) return kNoMeaningKey;
    if (code < 0x20 && !isTypedControlCharacter(code)) return kNoMeaningKey;
    return {static_cast<std::uint8_t>(code), 0};
}

// The answer to DECRQSS for the cursor style, the body of DCS 1 $ r Ps SP q ST: the style Ps
// (0 to 6), or nothing for any other string. "DCS 0 $ r" without a body is the terminal's
// "not supported". Older xterm swapped 0 and 1, so the body decides: only a valid request is
// answered with one.
std::optional<int> cursorStyleOfAnswer(std::span<const std::uint8_t> body) {
    if (body.size() < 6 || (body[0] != '0' && body[0] != '1') || body[1] != '$' || body[2] != 'r')
        return std::nullopt;
    if (body[body.size() - 2] != ' ' || body[body.size() - 1] != 'q') return std::nullopt;
    const std::span<const std::uint8_t> digits = body.subspan(3, body.size() - 5);
    if (digits.size() != 1 || digits[0] < '0' || digits[0] > '6') return std::nullopt;
    return digits[0] - '0';
}

// The key each capability of a terminal's entry names (the keypad's corners and centre as
// the cursor keys they are with NumLock off).
KeyId keyOfCapability(TerminfoKey capability) {
    switch (capability) {
    case TerminfoKey::kich1: return KeyId::insert;
    case TerminfoKey::kdch1: return KeyId::del;
    case TerminfoKey::khome: return KeyId::home;
    case TerminfoKey::kend: return KeyId::end;
    case TerminfoKey::kpp: return KeyId::pageUp;
    case TerminfoKey::knp: return KeyId::pageDown;
    case TerminfoKey::kcuu1: return KeyId::up;
    case TerminfoKey::kcud1: return KeyId::down;
    case TerminfoKey::kcub1: return KeyId::left;
    case TerminfoKey::kcuf1: return KeyId::right;
    case TerminfoKey::kf1: return KeyId::f1;
    case TerminfoKey::kf2: return KeyId::f2;
    case TerminfoKey::kf3: return KeyId::f3;
    case TerminfoKey::kf4: return KeyId::f4;
    case TerminfoKey::kf5: return KeyId::f5;
    case TerminfoKey::kf6: return KeyId::f6;
    case TerminfoKey::kf7: return KeyId::f7;
    case TerminfoKey::kf8: return KeyId::f8;
    case TerminfoKey::kf9: return KeyId::f9;
    case TerminfoKey::kf10: return KeyId::f10;
    case TerminfoKey::kf11: return KeyId::f11;
    case TerminfoKey::kf12: return KeyId::f12;
    case TerminfoKey::kent: return KeyId::keypadEnter;
    case TerminfoKey::kbs: return KeyId::count;  // a control byte: see the constructor
    case TerminfoKey::kcbt: return KeyId::backTab;
    case TerminfoKey::ka1: return KeyId::home;
    case TerminfoKey::ka3: return KeyId::pageUp;
    case TerminfoKey::kb2: return KeyId::keypadCentre;
    case TerminfoKey::kc1: return KeyId::end;
    case TerminfoKey::kc3: return KeyId::pageDown;
    }
    return KeyId::count;
}

// The key of a letter form (CSI X, SS3 X, with their modifier parameters), or nothing.
std::optional<PcKey> letterFormKey(Introducer introducer, std::uint8_t final,
                                   const Parameters& parameters, Modifiers modifiers) {
    const FinalRow* row = findFinal(introducer, final);
    if (row == nullptr) return std::nullopt;
    const std::optional<Modifiers> given = letterFormModifiers(parameters, introducer);
    if (!given) return std::nullopt;
    return resolve(row->key, modifiers | *given | row->implied);
}

// Enter with its modifiers, as terminals that tell Ctrl+Enter apart from Enter report it:
// CSI 13 ; m u and CSI 27 ; m ; 13 ~. Nothing for any other sequence.
std::optional<Modifiers> reportedEnterModifiers(const Parameters& parameters, std::uint8_t final) {
    if (final == 'u' && parameters.count >= 1 && parameters.count <= 2 &&
        parameters.values[0] == 13)
        return modifiersOfParameter(parameters.count == 2 ? parameters.values[1] : -1);
    if (final == '~' && parameters.count == 3 && parameters.values[0] == 27 &&
        parameters.values[2] == 13)
        return modifiersOfParameter(parameters.values[1]);
    return std::nullopt;
}

}  // namespace

KeyDecoder::KeyDecoder(std::span<const KeyString> terminalKeys) {
    // Only strings that start with ESC take part: Backspace (kbs, DEL or BS) and any other
    // single control byte are decoded by the plain rows already.
    for (const KeyString& string : terminalKeys) {
        if (string.bytes.size() < 2 || string.bytes[0] != '\x1b') continue;
        const KeyId key = keyOfCapability(string.key);
        if (key == KeyId::count) continue;
        terminalKeys_.push_back(
            TerminalKey{string.bytes.substr(1), static_cast<std::uint8_t>(key)});
    }
}

bool KeyDecoder::pushTerminalKey(Modifiers modifiers) {
    if (terminalKeys_.empty() || sequenceLength_ > kMaxSequenceLength + 2) return false;
    const std::string_view sequence(reinterpret_cast<const char*>(sequence_), sequenceLength_);
    for (const TerminalKey& row : terminalKeys_) {
        if (row.afterEscape != sequence) continue;
        push(resolve(static_cast<KeyId>(row.key), modifiers));
        return true;
    }
    return false;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) feed(byte);
}

void KeyDecoder::feed(std::uint8_t byte) {
    // The bytes of an escape sequence after its ESC, for the terminal's own key strings.
    if (state_ == State::escape || state_ == State::csi || state_ == State::ss3 ||
        state_ == State::linuxFunction) {
        if (sequenceLength_ < sizeof sequence_) sequence_[sequenceLength_] = byte;
        ++sequenceLength_;
    }
    switch (state_) {
    case State::ground: ground(byte); return;
    case State::escape: escape(byte); return;
    case State::csi: csi(byte); return;
    case State::linuxFunction: linuxFunction(byte); return;
    case State::ss3: ss3(byte); return;
    case State::introducer: introducer(byte); return;
    case State::utf8: utf8(byte); return;
    case State::string: string(byte); return;
    case State::stringEscape: stringEscape(byte); return;
    }
}

std::optional<PcKey> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    const PcKey key = keys_.front();
    keys_.pop_front();
    return key;
}

bool KeyDecoder::holds(PcKey key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

std::optional<TerminalReport> KeyDecoder::nextReport() {
    if (reports_.empty()) return std::nullopt;
    const TerminalReport report = reports_.front();
    reports_.pop_front();
    return report;
}

void KeyDecoder::timeout() {
    // Only a lone ESC, and a string introducer with nothing after it, are settled by the
    // clock: the introducer was a key (Alt+Shift+P is ESC P), one with no meaning.
    if (state_ == State::introducer) {
        push(kNoMeaningKey);
        toGround();
        return;
    }
    if (state_ != State::escape) return;
    push(kEscKey);
    if (alt_) push(kEscKey);
    toGround();
}

void KeyDecoder::endOfInput() {
    if (escapePending()) {
        timeout();
        return;
    }
    toGround();
}

void KeyDecoder::reset() {
    toGround();
    keys_.clear();
    reports_.clear();
}

void KeyDecoder::toGround() {
    state_ = State::ground;
    alt_ = false;
    bodyLength_ = 0;
    overflow_ = false;
    continuationsDue_ = 0;
    sequenceLength_ = 0;
}

void KeyDecoder::push(PcKey key) {
    if (key != kNoKey) keys_.push_back(key);
}

void KeyDecoder::pushAlt(std::uint8_t byte) { push(altTypedKey(byte)); }

void KeyDecoder::startEscape() {
    state_ = State::escape;
    alt_ = false;
    sequenceLength_ = 0;
}

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == kEsc) {
        startEscape();
    } else if (byte < 0x20 || byte == 0x7F) {
        push(controlRow(byte).plain);
    } else if (byte < 0x7F) {
        push(typedKey(byte));
    } else {
        startUtf8(byte);
    }
}

void KeyDecoder::escape(std::uint8_t byte) {
    if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        bodyLength_ = 0;
        overflow_ = false;
        return;
    }
    if (byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X') {
        // A string is no key, so it takes no Alt: ESC ESC P is Esc, then a string. Whether it
        // is a string at all, or a key (Alt+Shift+P), the next byte tells, or the short wait.
        if (alt_) push(kEscKey);
        alt_ = false;
        state_ = State::introducer;
        stringKind_ = byte == 'P' ? StringKind::dcs : StringKind::other;
        return;
    }
    if (byte == kEsc) {
        // ESC ESC may still be Alt with a sequence (rxvt's Alt+F1 is ESC CSI 11~); a third
        // ESC settles the first as Esc.
        if (alt_) push(kEscKey);
        alt_ = true;
        sequenceLength_ = 0;
        return;
    }
    if (byte == kCan || byte == kSub) {
        toGround();
        return;
    }
    // ESC ESC and something that is not a sequence: the first ESC was Esc.
    if (alt_) {
        push(kEscKey);
        alt_ = false;
    }
    if (endAsTerminalKey(0)) return;
    if (byte < 0x20 || byte == 0x7F) {
        push(controlRow(byte).alt);
        toGround();
    } else if (byte < 0x7F) {
        pushAlt(byte);
        toGround();
    } else {
        // Alt with a character beyond ASCII.
        startUtf8(byte);
        alt_ = state_ == State::utf8;
    }
}

bool KeyDecoder::breaksSequence(std::uint8_t byte) {
    if (byte == kEsc) {
        toGround();
        startEscape();
        return true;
    }
    if (byte == kCan || byte == kSub) {
        toGround();
        return true;
    }
    if (byte < 0x20 || byte >= 0x7F) {
        // A byte no sequence holds: the sequence was torn; the byte is a key of its own.
        toGround();
        ground(byte);
        return true;
    }
    return false;
}

void KeyDecoder::collect(std::uint8_t byte) {
    if (bodyLength_ < kMaxSequenceLength)
        body_[bodyLength_++] = byte;
    else
        overflow_ = true;
}

void KeyDecoder::csi(std::uint8_t byte) {
    if (byte == '[' && bodyLength_ == 0 && !overflow_) {
        state_ = State::linuxFunction;
        return;
    }
    if (breaksSequence(byte)) return;
    if (byte >= 0x40) {
        finishCsi(byte);
        return;
    }
    // rxvt ends a Shift key with '$' (CSI 23$), a byte of the intermediate range. Right
    // after a lone number it is taken as the final; elsewhere (CSI 1;2$y) it stays an
    // intermediate.
    if (byte == '$' && bodyLength_ > 0 && !overflow_ &&
        std::all_of(body_, body_ + bodyLength_, isDigit)) {
        finishCsi(byte);
        return;
    }
    collect(byte);
}

void KeyDecoder::finishCsi(std::uint8_t final) {
    // The device attributes (CSI ? 64;1;2;... c): an answer, however many attributes it lists.
    if (final == 'c' && bodyLength_ > 0 && body_[0] == '?') {
        reports_.push_back({TerminalReport::Kind::deviceAttributes, 0});
        toGround();
        return;
    }
    const Modifiers modifiers = alt_ ? kAlt : 0;
    if (endAsTerminalKey(modifiers)) return;
    const std::optional<Parameters> parameters =
        overflow_ ? std::nullopt : parseParameters({body_, bodyLength_});
    toGround();
    if (!parameters) return;

    if (const std::optional<Modifiers> given = reportedEnterModifiers(*parameters, final)) {
        push(resolve(KeyId::enter, modifiers | *given));
        return;
    }
    if (parameters->count == Parameters::kMost) return;
    if (parameters->count <= 1) {
        const int parameter = parameters->count == 0 ? -1 : parameters->values[0];
        if (const EditingFunctionRow* editing = findEditingFunction(final, parameter)) {
            push(resolve(editing->key, modifiers | editing->implied));
            return;
        }
    }
    if (const NumberFinalRow* numberFinal = findNumberFinal(final)) {
        const NumberRow* number =
            parameters->count > 0 ? findNumber(parameters->values[0]) : nullptr;
        if (number == nullptr) return;
        const std::optional<Modifiers> given = parameters->count == 2
                                                   ? modifiersOfParameter(parameters->values[1])
                                                   : std::optional<Modifiers>{0};
        if (!given) return;
        push(resolve(number->key, modifiers | *given | number->implied | numberFinal->implied));
        return;
    }
    if (const std::optional<PcKey> key =
            letterFormKey(Introducer::csi, final, *parameters, modifiers))
        push(*key);
}

void KeyDecoder::linuxFunction(std::uint8_t byte) {
    if (breaksSequence(byte)) return;
    const Modifiers modifiers = alt_ ? kAlt : 0;
    const bool named = pushTerminalKey(modifiers);
    toGround();
    if (named) return;
    for (const LinuxFunctionRow& row : kLinuxFunctionRows)
        if (static_cast<std::uint8_t>(row.final) == byte) push(resolve(row.key, modifiers));
}

void KeyDecoder::ss3(std::uint8_t byte) {
    if (breaksSequence(byte)) return;
    // Parameter bytes (0x30-0x3F) continue an SS3, though only digits and ';' make a key;
    // any other byte ends it (SS3 SP, the keypad's space, is a key this decoder does not
    // know).
    if (byte >= 0x30 && byte <= 0x3F) {
        collect(byte);
        return;
    }
    finishSs3(byte);
}

bool KeyDecoder::endAsTerminalKey(Modifiers modifiers) {
    if (!pushTerminalKey(modifiers)) return false;
    toGround();
    return true;
}

void KeyDecoder::finishSs3(std::uint8_t final) {
    const Modifiers modifiers = alt_ ? kAlt : 0;
    if (endAsTerminalKey(modifiers)) return;
    const std::optional<Parameters> parameters =
        overflow_ ? std::nullopt : parseParameters({body_, bodyLength_});
    toGround();
    if (!parameters) return;
    if (const std::optional<PcKey> key =
            letterFormKey(Introducer::ss3, final, *parameters, modifiers))
        push(*key);
}

void KeyDecoder::introducer(std::uint8_t byte) {
    // A byte right behind the introducer: a terminal's string has begun, unless the byte
    // is a control byte no string starts with (an Enter or a Backspace typed fast after
    // Alt+Shift+P): then the introducer was that key, and the byte a key of its own. An ESC
    // (the terminator of an empty string) or a BEL still ends a string.
    if (byte < 0x20 && byte != kEsc && byte != kBel && byte != kCan && byte != kSub) {
        push(kNoMeaningKey);
        toGround();
        ground(byte);
        return;
    }
    startString(stringKind_);
    string(byte);
}

void KeyDecoder::startString(StringKind kind) {
    state_ = State::string;
    stringKind_ = kind;
    alt_ = false;
    bodyLength_ = 0;
    overflow_ = false;
}

void KeyDecoder::string(std::uint8_t byte) {
    if (byte == kBel) {
        finishString();
        return;
    }
    if (byte == kEsc) {
        state_ = State::stringEscape;
        return;
    }
    if (byte == kCan || byte == kSub) {
        toGround();
        return;
    }
    if (byte < 0x20 || byte == 0x7F) {
        // No answer holds such a byte: the string was not one (an Alt key sent ESC P, ESC ],
        // ...), and the byte is a key of its own.
        toGround();
        ground(byte);
        return;
    }
    // Printable bytes and, in a title or a file name, UTF-8.
    collect(byte);
}

void KeyDecoder::stringEscape(std::uint8_t byte) {
    if (byte == '\\') {
        finishString();
        return;
    }
    // ESC and anything else ends the string unanswered and starts a sequence of its own.
    toGround();
    startEscape();
    feed(byte);
}

void KeyDecoder::finishString() {
    if (stringKind_ == StringKind::dcs && !overflow_) {
        if (const std::optional<int> style = cursorStyleOfAnswer({body_, bodyLength_}))
            reports_.push_back({TerminalReport::Kind::cursorStyle, *style});
    }
    toGround();
}

void KeyDecoder::startUtf8(std::uint8_t lead) {
    // The lead byte gives the length and the range of the first continuation byte.
    struct Lead {
        std::uint8_t first, last;
        int continuations;
        std::uint8_t lowest, highest;
    };
    static constexpr Lead kLeads[] = {
        {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},  // no overlong three-byte forms
        {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F},  // no surrogates
        {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},  // no overlong four-byte forms
        {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},  // nothing above U+10FFFF
    };
    for (const Lead& row : kLeads) {
        if (lead < row.first || lead > row.last) continue;
        state_ = State::utf8;
        continuationsDue_ = row.continuations;
        nextLowest_ = row.lowest;
        nextHighest_ = row.highest;
        codePoint_ = lead & (0x3F >> row.continuations);
        return;
    }
    // A continuation byte without a lead, C0, C1, F5-FF: dropped.
    toGround();
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if (byte < nextLowest_ || byte > nextHighest_) {
        // The character is cut short: it is dropped, and the byte starts afresh.
        toGround();
        ground(byte);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    nextLowest_ = 0x80;
    nextHighest_ = 0xBF;
    if (--continuationsDue_ > 0) return;
    const PcKey key = keyOfCharacter(codePoint_, alt_ ? kAlt : Modifiers{0});
    toGround();
    push(key);
}

}  // namespace velmor
