// The terminal key decoder: byte strings as xterm, tmux, the Linux console and rxvt send
// them, and the PC keys (character, scan code) they must become.
#include "terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
namespace {

using namespace std::string_view_literals;
using Keys = std::vector<PcKey>;

// Character 0 marks a key that types nothing, so such a key is told apart by its scan code alone.
// Up, for example, is {0, 72}.
constexpr PcKey ext(std::uint8_t scanCode) { return {0, scanCode}; }
// The same character can come from two keys, so both numbers matter: '5' from the top row is {'5',
// 6}, from the keypad {'5', 76}. Characters that arrive as UTF-8 are expected with scan code 0, as
// in {130, 0} for e acute.
constexpr PcKey chr(std::uint8_t character, std::uint8_t scanCode) { return {character, scanCode}; }

// Esc has a character of its own, 27. It stays below 32, which lets the cut-off test tell it from
// typed text.
constexpr PcKey kEsc{27, 1};
// CR, LF, the keypad's Enter and Shift+Enter must all give this pair. Ctrl+Enter keeps scan code
// 28 but has character 10, so it must not compare equal to it.
constexpr PcKey kEnter{13, 28};
// Shift leaves these codes as they are, while the rows below expect Alt to add 80: Up 72 becomes
// 152, Left 75 becomes 155, Right 77 becomes 157.
constexpr PcKey kUp = ext(72), kDown = ext(80), kRight = ext(77), kLeft = ext(75);
constexpr PcKey kHome = ext(71), kEnd = ext(79), kIns = ext(82), kDel = ext(83);
constexpr PcKey kPgUp = ext(73), kPgDn = ext(81);
// This is the usual survivor: many rows end in a plain 'a' after bytes that must be dropped. If
// the decoder kept any state from those bytes, the 'a' would be swallowed or read as part of a
// sequence, and this key would not come out.
constexpr PcKey kLetterA{'a', 30};

// The scan codes run on from F1 to F10 but jump for F11 and F12, hence the two offsets in this and
// the next three helpers. Here F1 is 58 + 1 = 59, F10 is 68, and F11 is 122 + 11 = 133. The
// helpers do not check n; they are meant for 1 to 12.
PcKey f(int n) { return ext(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 122 + n)); }
// F1 to F10 give 84 to 93, right after a plain F10's gap; F11 and F12 give 135 and 136. The Linux
// console and rxvt rows for Shift+F3 to F10 therefore expect 86 to 93.
PcKey shiftF(int n) { return ext(static_cast<std::uint8_t>(n <= 10 ? 83 + n : 124 + n)); }
// F1 to F10 give 94 to 103, F11 and F12 give 137 and 138. Ctrl with Shift is expected to give
// these codes too.
PcKey ctrlF(int n) { return ext(static_cast<std::uint8_t>(n <= 10 ? 93 + n : 126 + n)); }
// F1 to F10 give 104 to 113, F11 and F12 give 139 and 140. They are expected for the Meta modifier
// as well, and whenever Alt comes together with Ctrl or Shift.
PcKey altF(int n) { return ext(static_cast<std::uint8_t>(n <= 10 ? 103 + n : 128 + n)); }

// Key lists are compared as this text rather than as vectors, so a failure prints both lists in
// full. The numbers are decimal: kLetterA becomes "(97,30) ".
std::string show(const Keys& keys) {
    std::string text;
    for (const PcKey& key : keys)
        text += "(" + std::to_string(key.character) + "," + std::to_string(key.scanCode) + ") ";
    // An empty list gets a word of its own, so that "no keys" is visible in a failure message
    // instead of an empty string.
    return text.empty() ? "(none)" : text;
}

// One byte goes in per call, so the decoder has to carry its state from byte to byte. The overload
// that takes a span is exercised separately, in the split test. The cast gives bytes from 0x80 up
// their unsigned value even where char is signed.
void feed(KeyDecoder& decoder, std::string_view bytes) {
    for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
}

// Takes keys out until next() has none left, so the queue is empty afterwards and a second call
// shows only what was decoded since. The loop tests whether a key is present, not its value, so
// keys with character 0 do not end it.
Keys drain(KeyDecoder& decoder) {
    Keys keys;
    while (const std::optional<PcKey> key = decoder.next()) keys.push_back(*key);
    return keys;
}

// Byte strings that are complete: their keys come out without the Esc timeout.
struct Case {
    // Printed through SCOPED_TRACE when a check fails, and the only thing that tells which row it
    // was.
    const char* label;
    // The sv suffix keeps the length of the literal, so "\0"sv is one byte long; built from a
    // plain C string it would be empty. The view stays valid because literals live as long as the
    // program.
    std::string_view bytes;
    // The keys in the order they must come out; a row whose bytes are all dropped can only show
    // that by a key that follows them.
    Keys expected;
};

// Three tests run over this table: whole, with a pause at each cut, and cut off at each point. A
// new row must suit them all, and must leave the decoder at rest after its last byte. Some
// literals are split because a hex escape takes in every hex digit that follows: "\x1ba" would be
// one escape with the value 0x1BA, while "\x1b" "a" is ESC and the letter. The same goes for
// digits after \x1b.
const Case kCompleteCases[] = {
    // Topic: plain bytes.
    {"CR is Enter", "\r"sv, {kEnter}},
    {"LF is Enter (alacritty's keypad Enter, Ctrl+J)", "\n"sv, {kEnter}},
    {"DEL is Backspace", "\x7f"sv, {chr(8, 14)}},
    {"BS is Backspace", "\x08"sv, {chr(8, 14)}},
    {"HT is Tab", "\t"sv, {chr(9, 15)}},
    {"NUL is Ctrl+2", "\0"sv, {chr(0, 3)}},
    {"Ctrl+A", "\x01"sv, {chr(1, 30)}},
    {"Ctrl+C arrives as a byte", "\x03"sv, {chr(3, 46)}},
    {"Ctrl+U", "\x15"sv, {chr(21, 22)}},
    {"Ctrl+X (CAN) between keys is a key", "\x18"sv, {chr(24, 45)}},
    {"Ctrl+Z (SUB) between keys is a key", "\x1a"sv, {chr(26, 44)}},
    {"Ctrl+Backslash and Ctrl+]", "\x1c\x1d"sv, {chr(28, 43), chr(29, 27)}},
    {"Ctrl+6 and Ctrl+-", "\x1e\x1f"sv, {chr(30, 7), chr(31, 12)}},
    {"letters with their key's scan code", "aZm"sv, {kLetterA, chr('Z', 44), chr('m', 50)}},
    {"digits and signs",
     "1!0-=~"sv,
     {chr('1', 2), chr('!', 2), chr('0', 11), chr('-', 12), chr('=', 13), chr('~', 41)}},
    {"space", " "sv, {chr(' ', 57)}},
    {"text with an Esc-free run", "ab\r"sv, {kLetterA, chr('b', 48), kEnter}},

    // Topic: cursor keys, xterm and everyone (CSI), and cursor-key mode (SS3).
    {"Up Down Right Left, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D"sv, {kUp, kDown, kRight, kLeft}},
    {"Up Down Right Left, SS3", "\x1bOA\x1bOB\x1bOC\x1bOD"sv, {kUp, kDown, kRight, kLeft}},
    {"Home End, xterm CSI", "\x1b[H\x1b[F"sv, {kHome, kEnd}},
    {"Home End, xterm SS3", "\x1bOH\x1bOF"sv, {kHome, kEnd}},
    {"Home End, tmux and Linux console", "\x1b[1~\x1b[4~"sv, {kHome, kEnd}},
    {"Home End, rxvt", "\x1b[7~\x1b[8~"sv, {kHome, kEnd}},
    {"Ins Del", "\x1b[2~\x1b[3~"sv, {kIns, kDel}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~"sv, {kPgUp, kPgDn}},

    // Topic: function keys.
    {"F1-F4, xterm and tmux", "\x1bOP\x1bOQ\x1bOR\x1bOS"sv, {f(1), f(2), f(3), f(4)}},
    {"F1-F5, Linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"sv,
     {f(1), f(2), f(3), f(4), f(5)}},
    {"F1-F4, rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~"sv, {f(1), f(2), f(3), f(4)}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"sv,
     {f(5), f(6), f(7), f(8), f(9), f(10)}},
    {"F11 F12", "\x1b[23~\x1b[24~"sv, {f(11), f(12)}},
    {"Shift+F1-F4, xterm",
     "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S"sv,
     {shiftF(1), shiftF(2), shiftF(3), shiftF(4)}},
    {"Shift+F5 Shift+F10, xterm", "\x1b[15;2~\x1b[21;2~"sv, {shiftF(5), shiftF(10)}},
    {"Shift+F3-F10, Linux console and rxvt",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"sv,
     {shiftF(3), shiftF(4), shiftF(5), shiftF(6), shiftF(7), shiftF(8), shiftF(9), shiftF(10)}},
    {"Shift+F11 F12, xterm", "\x1b[23;2~\x1b[24;2~"sv, {shiftF(11), shiftF(12)}},
    {"Shift+F11 F12, rxvt", "\x1b[23$\x1b[24$"sv, {shiftF(11), shiftF(12)}},
    {"Ctrl+F1 F4, xterm", "\x1b[1;5P\x1b[1;5S"sv, {ctrlF(1), ctrlF(4)}},
    {"Ctrl+F5 F10 F11 F12, xterm",
     "\x1b[15;5~\x1b[21;5~\x1b[23;5~\x1b[24;5~"sv,
     {ctrlF(5), ctrlF(10), ctrlF(11), ctrlF(12)}},
    {"Ctrl+F1 F10 F11 F12, rxvt",
     "\x1b[11^\x1b[21^\x1b[23^\x1b[24^"sv,
     {ctrlF(1), ctrlF(10), ctrlF(11), ctrlF(12)}},
    {"Alt+F1 F10 F11 F12, xterm",
     "\x1b[1;3P\x1b[21;3~\x1b[23;3~\x1b[24;3~"sv,
     {altF(1), altF(10), altF(11), altF(12)}},
    {"Alt+F1 F5, rxvt (ESC before the key)", "\x1b\x1b[11~\x1b\x1b[15~"sv, {altF(1), altF(5)}},
    {"Alt+F2, ESC before SS3", "\x1b\x1bOQ"sv, {altF(2)}},
    {"Alt+F3, ESC before the Linux console's key", "\x1b\x1b[[C"sv, {altF(3)}},
    {"Meta counts as Alt", "\x1b[1;9P"sv, {altF(1)}},
    {"Alt wins over Ctrl and Shift", "\x1b[1;8Q"sv, {altF(2)}},
    {"Ctrl wins over Shift", "\x1b[15;6~"sv, {ctrlF(5)}},

    // Topic: SS3 with modifiers (old xterm, Konsole; tmux accepts both).
    {"Shift+F1 as SS3 2P", "\x1bO2P"sv, {shiftF(1)}},
    {"Shift+F2 as SS3 1;2Q", "\x1bO1;2Q"sv, {shiftF(2)}},
    {"Ctrl+F3 as SS3 5R", "\x1bO5R"sv, {ctrlF(3)}},
    {"Ctrl+Left as SS3 1;5D", "\x1bO1;5D"sv, {ext(115)}},

    // Topic: the editing keys with Ctrl.
    {"Ctrl+Left Ctrl+Right, xterm", "\x1b[1;5D\x1b[1;5C"sv, {ext(115), ext(116)}},
    {"Ctrl+Home Ctrl+End, xterm", "\x1b[1;5H\x1b[1;5F"sv, {ext(119), ext(117)}},
    {"Ctrl+PgUp Ctrl+PgDn, xterm", "\x1b[5;5~\x1b[6;5~"sv, {ext(132), ext(118)}},
    {"Ctrl+Left Ctrl+Right, rxvt", "\x1bOd\x1bOc"sv, {ext(115), ext(116)}},
    {"Ctrl+Home Ctrl+End, rxvt", "\x1b[7^\x1b[8^"sv, {ext(119), ext(117)}},
    {"Ctrl+PgUp Ctrl+PgDn, rxvt", "\x1b[5^\x1b[6^"sv, {ext(132), ext(118)}},
    {"Ctrl+Shift+Left is Ctrl+Left", "\x1b[1;6D"sv, {ext(115)}},

    // Topic: Shift with a cursor key is the plain key.
    {"Shift+Up Shift+Home, xterm", "\x1b[1;2A\x1b[1;2H"sv, {kUp, kHome}},
    {"Shift+Del Shift+PgDn, xterm", "\x1b[3;2~\x1b[6;2~"sv, {kDel, kPgDn}},
    {"Shift+Up Shift+Left, rxvt", "\x1b[a\x1b[d"sv, {kUp, kLeft}},
    {"Shift+Home, rxvt", "\x1b[7$"sv, {kHome}},

    // Topic: other modified keys get scan codes outside the editor's tables.
    {"Ctrl+Up Ctrl+Down", "\x1b[1;5A\x1b[1;5B"sv, {ext(141), ext(145)}},
    {"Ctrl+Ins Ctrl+Del", "\x1b[2;5~\x1b[3;5~"sv, {ext(146), ext(147)}},
    {"Alt+Left Alt+Right, xterm", "\x1b[1;3D\x1b[1;3C"sv, {ext(155), ext(157)}},
    {"Alt+Up, rxvt (ESC before the key)", "\x1b\x1b[A"sv, {ext(152)}},
    {"Ctrl+Alt+Right is Alt+Right", "\x1b[1;7C"sv, {ext(157)}},
    {"Alt+PgDn", "\x1b[6;3~"sv, {ext(161)}},

    // Topic: Shift+Tab and the keypad in application mode.
    {"Shift+Tab", "\x1b[Z"sv, {ext(15)}},
    {"keypad Enter", "\x1bOM"sv, {kEnter}},
    {"keypad digits", "\x1bOp\x1bOu\x1bOy"sv, {chr('0', 82), chr('5', 76), chr('9', 73)}},
    {"keypad operators",
     "\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo"sv,
     {chr('*', 55), chr('+', 78), chr('-', 74), chr('.', 83), chr('/', 53)}},

    // Topic: st's editing functions, sent with the keypad in its normal mode.
    {"st: Ins is insert mode on", "\x1b[4h"sv, {kIns}},
    {"st: Shift+Ins is Ins", "\x1b[4l"sv, {kIns}},
    {"st: Del is delete a character", "\x1b[P"sv, {kDel}},
    {"st: Shift+Del is Del", "\x1b[2K"sv, {kDel}},
    {"st: Ctrl+Ins and Ctrl+Del", "\x1b[L\x1b[M"sv, {ext(146), ext(147)}},
    {"st: Ctrl+End is erase below", "\x1b[J"sv, {ext(117)}},
    {"st: Shift+End and Shift+Home are End and Home", "\x1b[K\x1b[2J"sv, {kEnd, kHome}},
    {"F1 with a parameter is still F1", "\x1b[1P\x1b[1;2P"sv, {f(1), shiftF(1)}},
    {"other editing functions are no keys", "\x1b[3h\x1b[1K\x1b[1J\x1b[4;1ha"sv, {kLetterA}},

    // Topic: Enter with its modifiers, where a terminal tells Ctrl+Enter apart.
    {"kitty: Ctrl+Enter", "\x1b[13;5u"sv, {chr(10, 28)}},
    {"xterm: Ctrl+Enter (modifyOtherKeys)", "\x1b[27;5;13~"sv, {chr(10, 28)}},
    {"Shift+Enter and a plain report are Enter",
     "\x1b[13;2u\x1b[13u\x1b[27;2;13~"sv,
     {kEnter, kEnter, kEnter}},
    {"other reported keys are dropped", "\x1b[27;5;105~\x1b[97;5ua"sv, {kLetterA}},

    // Topic: Alt with a character key (ESC and the character).
    {"Alt+letters, top row", "\x1bq\x1bp"sv, {ext(16), ext(25)}},
    {"Alt+letters, middle row",
     "\x1b"
     "a\x1bl"sv,
     {ext(30), ext(38)}},
    {"Alt+letters, bottom row", "\x1bz\x1bm"sv, {ext(44), ext(50)}},
    {"Alt+Shift+letter is Alt+letter",
     "\x1b"
     "A"sv,
     {ext(30)}},
    {"Alt+1 Alt+0",
     "\x1b"
     "1\x1b"
     "0"sv,
     {ext(120), ext(129)}},
    {"Alt+- Alt+=", "\x1b-\x1b="sv, {ext(130), ext(131)}},
    {"ESC [ a is rxvt's Shift+Up, not Alt+[ and a letter",
     "\x1b["
     "a"sv,
     {kUp}},
    {"Alt+Backspace", "\x1b\x7f"sv, {ext(14)}},
    {"Alt+Enter", "\x1b\r"sv, {ext(28)}},
    {"Alt+Ctrl+letter gives nothing", "\x1b\x01x"sv, {chr('x', 45)}},
    {"ESC ESC and a letter: Esc, then Alt+letter", "\x1b\x1bx"sv, {kEsc, ext(45)}},
    {"three ESCs and a sequence: Esc, then Alt+Up", "\x1b\x1b\x1b[A"sv, {kEsc, ext(152)}},

    // Topic: UTF-8.
    {"e acute is 130", "\xc3\xa9"sv, {chr(130, 0)}},
    {"alpha is 224", "\xce\xb1"sv, {chr(224, 0)}},
    {"identical-to is 240", "\xe2\x89\xa1"sv, {chr(240, 0)}},
    {"superscript two is 253", "\xc2\xb2"sv, {chr(253, 0)}},
    {"no-break space is 255", "\xc2\xa0"sv, {chr(255, 0)}},
    {"house is 127, not Backspace", "\xe2\x8c\x82"sv, {chr(127, 0)}},
    {"CJK character has no meaning", "\xe4\xb8\xad"sv, {kNoMeaningKey}},
    {"emoji has no meaning", "\xf0\x9f\x98\x80"sv, {kNoMeaningKey}},
    {"C1 control has no meaning", "\xc2\x85"sv, {kNoMeaningKey}},
    {"eighth note (glyph of 13) does not end the line", "\xe2\x99\xaa"sv, {kNoMeaningKey}},
    {"black smiley (glyph of 2, word left) does not move", "\xe2\x98\xbb"sv, {kNoMeaningKey}},
    {"inverse bullet (glyph of 8) is not Backspace", "\xe2\x97\x98"sv, {kNoMeaningKey}},
    {"section sign (glyph of 21) does not erase the line", "\xc2\xa7"sv, {kNoMeaningKey}},
    {"left arrow (glyph of 27) is not Esc", "\xe2\x86\x90"sv, {kNoMeaningKey}},
    {"Alt with e acute has no meaning", "\x1b\xc3\xa9"sv, {kNoMeaningKey}},

    // Topic: the glyphs of the control codes that Ctrl+A, D, O, P, Q, S, V to Z type are typed.
    {"smiley is 1, as Ctrl+A types it", "\xe2\x98\xba"sv, {chr(1, 0)}},
    {"diamond is 4", "\xe2\x99\xa6"sv, {chr(4, 0)}},
    {"sun is 15", "\xe2\x98\xbc"sv, {chr(15, 0)}},
    {"pointers right and left are 16 and 17",
     "\xe2\x96\xba\xe2\x97\x84"sv,
     {chr(16, 0), chr(17, 0)}},
    {"double exclamation mark is 19", "\xe2\x80\xbc"sv, {chr(19, 0)}},
    {"black rectangle and up-down arrow with base are 22 and 23",
     "\xe2\x96\xac\xe2\x86\xa8"sv,
     {chr(22, 0), chr(23, 0)}},
    {"arrows up, down and right are 24, 25 and 26",
     "\xe2\x86\x91\xe2\x86\x93\xe2\x86\x92"sv,
     {chr(24, 0), chr(25, 0), chr(26, 0)}},
    {"UTF-8 between ASCII",
     "a\xc3\xa9"
     "b"sv,
     {kLetterA, chr(130, 0), chr('b', 48)}},

    // Topic: invalid UTF-8 is dropped, the next key survives.
    {"lone continuation byte",
     "\x80"
     "a"sv,
     {kLetterA}},
    {"overlong two-byte form",
     "\xc0\xaf"
     "a"sv,
     {kLetterA}},
    {"overlong three-byte form",
     "\xe0\x80\xaf"
     "a"sv,
     {kLetterA}},
    {"overlong four-byte form",
     "\xf0\x8f\xbf\xbf"
     "a"sv,
     {kLetterA}},
    {"surrogate",
     "\xed\xa0\x80"
     "a"sv,
     {kLetterA}},
    {"above U+10FFFF",
     "\xf4\x90\x80\x80"
     "a"sv,
     {kLetterA}},
    {"bytes F5-FF",
     "\xf5\xff"
     "a"sv,
     {kLetterA}},
    {"character cut short by ASCII",
     "\xc3"
     "a"sv,
     {kLetterA}},
    {"character cut short by a sequence", "\xe4\xb8\x1b[A"sv, {kUp}},
    {"character cut short by a new lead byte", "\xe4\xc3\xa9"sv, {chr(130, 0)}},

    // Topic: unknown or broken sequences are dropped whole, the next key survives.
    {"unknown final",
     "\x1b[1;5X"
     "a"sv,
     {kLetterA}},
    {"unknown number",
     "\x1b[99~"
     "a"sv,
     {kLetterA}},
    {"number without tilde final",
     "\x1b[5A"
     "a"sv,
     {kLetterA}},
    {"private marker (device attributes reply)",
     "\x1b[?1;2c"
     "a"sv,
     {kLetterA}},
    {"cursor position report is Shift+F3, never asked for", "\x1b[1;2R"sv, {shiftF(3)}},
    {"bracketed paste markers", "\x1b[200~x\x1b[201~"sv, {chr('x', 45)}},
    {"three parameters",
     "\x1b[1;2;3A"
     "a"sv,
     {kLetterA}},
    {"sub-parameters",
     "\x1b[1:5A"
     "a"sv,
     {kLetterA}},
    {"modifier 0",
     "\x1b[1;0A"
     "a"sv,
     {kLetterA}},
    {"kitty key form",
     "\x1b[97;5u"
     "a"sv,
     {kLetterA}},
    {"'$' as an intermediate (mode report)",
     "\x1b[1;2$y"
     "a"sv,
     {kLetterA}},
    {"CSI @ without a number",
     "\x1b[@"
     "a"sv,
     {kLetterA}},
    {"unknown SS3 final",
     "\x1bOz"
     "a"sv,
     {kLetterA}},
    {"SS3 space",
     "\x1bO "
     "a"sv,
     {kLetterA}},
    {"SS3 with a non-parameter",
     "\x1bO?P"
     "a"sv,
     {kLetterA}},
    {"unknown Linux console key",
     "\x1b[[F"
     "a"sv,
     {kLetterA}},
    {"sequence longer than the cap",
     "\x1b[1111111111111111111111111111111111111111;5A"
     "a"sv,
     {kLetterA}},
    {"overlong intermediates",
     "\x1b[                                        A"
     "a"sv,
     {kLetterA}},

    // Topic: CAN and SUB cancel a sequence; ESC starts a new one; a control byte tears it.
    {"CAN in a CSI",
     "\x1b[1;5\x18"
     "a"sv,
     {kLetterA}},
    {"SUB right after CSI",
     "\x1b[\x1a"
     "a"sv,
     {kLetterA}},
    {"CAN right after ESC",
     "\x1b\x18"
     "a"sv,
     {kLetterA}},
    {"CAN in an SS3",
     "\x1bO\x18"
     "a"sv,
     {kLetterA}},
    {"SUB in the Linux console's key",
     "\x1b[[\x1a"
     "a"sv,
     {kLetterA}},
    {"ESC inside a CSI", "\x1b[1;\x1b[B"sv, {kDown}},
    {"ESC inside an SS3", "\x1bO\x1bOP"sv, {f(1)}},
    {"ESC inside the Linux console's key", "\x1b[[\x1b[[A"sv, {f(1)}},
    {"Enter tears a CSI and stays a key", "\x1b[1\r"sv, {kEnter}},
    {"UTF-8 tears an SS3 and stays a character", "\x1bO\xc3\xa9"sv, {chr(130, 0)}},

    // Topic: strings are consumed to their terminator and ignored.
    {"colour answer (OSC, ended by ST)",
     "\x1b]11;rgb:ffff/ffff/dddd\x1b\\"
     "a"sv,
     {kLetterA}},
    {"colour answer (OSC, ended by BEL)",
     "\x1b]10;rgb:0000/0000/0000\x07"
     "a"sv,
     {kLetterA}},
    {"title with UTF-8 (OSC)",
     "\x1b]l\xc3\xa9t\xc3\xa9\x1b\\"
     "a"sv,
     {kLetterA}},
    {"DCS", "\x1bP1$r0m\x1b\\a"sv, {kLetterA}},
    {"APC, PM and SOS", "\x1b_x\x1b\\\x1b^y\x1b\\\x1bXz\x1b\\a"sv, {kLetterA}},
    {"string longer than the cap",
     "\x1b]52;c;aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8=\x07"
     "a"sv,
     {kLetterA}},
    {"empty string", "\x1b]\x1b\\a"sv, {kLetterA}},
    {"ESC ESC ] is Esc, then a string", "\x1b\x1b]0;t\x07"sv, {kEsc}},
    {"keys around a string", "a\x1b]11;rgb:1/2/3\x07\x1b[A"sv, {kLetterA, kUp}},
    {"CAN cancels a string",
     "\x1b]11;rgb\x18"
     "a"sv,
     {kLetterA}},
    {"ESC inside a string ends it and starts a sequence", "\x1b]11;rgb\x1b[B"sv, {kDown}},
    {"Enter after Alt+Shift+P (ESC P) is Enter", "\x1bPhello\r"sv, {kEnter}},
    {"Alt+Shift+P then Enter at once: two keys", "\x1bP\r"sv, {kNoMeaningKey, kEnter}},
    {"Alt+] then Tab at once: two keys", "\x1b]\t"sv, {kNoMeaningKey, chr(9, 15)}},
    {"Backspace after Alt+] (ESC ]) is Backspace", "\x1b]x\x7f"sv, {chr(8, 14)}},

    // Topic: keys in a row.
    {"text and keys mixed", "a\x1b[Cb\x1bOP"sv, {kLetterA, kRight, chr('b', 48), f(1)}},
};

// timeout() is not called here, so a key that came out only after a wait would show up as absent.
TEST(KeyDecoder, CompleteSequencesGiveTheirKeysWithoutWaiting) {
    for (const Case& c : kCompleteCases) {
        SCOPED_TRACE(c.label);
        // A new decoder for each row keeps a row that goes wrong from spoiling the ones after it.
        KeyDecoder decoder;
        feed(decoder, c.bytes);
        // Asked before the keys are taken out: decoded keys still in the queue must not count as
        // waiting for more bytes.
        EXPECT_FALSE(decoder.waitingForMore());
        EXPECT_EQ(show(drain(decoder)), show(c.expected));
    }
}

// A lone ESC: what comes out before the short wait has passed, and what the wait adds.
struct TimeoutCase {
    const char* label;
    std::string_view bytes;
    // Keys that are certain before the wait. With three ESCs the first is already an Esc, because
    // at most two can still begin something, as in ESC ESC [ A for Alt+Up; the other two stay
    // open.
    Keys beforeTimeout;
    // Only what timeout() adds, since the keys from before it have been drained by then.
    Keys afterTimeout;
};

// Each row must end in a state where a short wait decides. That is so after one or two ESCs, and
// also after ESC with P, X, ], _ or ^, which may begin a string or be Alt with that character.
// Once a string has content it belongs in kPauseCases instead.
const TimeoutCase kEscapeCases[] = {
    {"lone ESC is Esc", "\x1b"sv, {}, {kEsc}},
    {"text then lone ESC", "a\x1b"sv, {kLetterA}, {kEsc}},
    {"two ESCs are two Escs", "\x1b\x1b"sv, {}, {kEsc, kEsc}},
    {"three ESCs are three Escs", "\x1b\x1b\x1b"sv, {kEsc}, {kEsc, kEsc}},
    {"a key then ESC", "\x1b[A\x1b"sv, {kUp}, {kEsc}},
    {"a string then ESC", "\x1b]0;t\x07\x1b"sv, {}, {kEsc}},
    // Topic: a string introducer with nothing after it was a key.
    {"Alt+Shift+P (ESC P)", "\x1bP"sv, {}, {kNoMeaningKey}},
    {"Alt+Shift+X", "\x1bX"sv, {}, {kNoMeaningKey}},
    {"Alt+]", "\x1b]"sv, {}, {kNoMeaningKey}},
    {"Alt+_", "\x1b_"sv, {}, {kNoMeaningKey}},
    {"Alt+^", "\x1b^"sv, {}, {kNoMeaningKey}},
    {"ESC ESC ] is Esc, then the key", "\x1b\x1b]"sv, {kEsc}, {kNoMeaningKey}},
};

TEST(KeyDecoder, TimeoutMakesALoneEscTheEscKey) {
    for (const TimeoutCase& c : kEscapeCases) {
        SCOPED_TRACE(c.label);
        KeyDecoder decoder;
        feed(decoder, c.bytes);
        // escapePending() is what marks the short wait; waitingForMore() alone would also be true
        // inside a sequence, where a timeout settles nothing.
        EXPECT_TRUE(decoder.escapePending());
        EXPECT_EQ(show(drain(decoder)), show(c.beforeTimeout));
        decoder.timeout();
        // One timeout has to be enough, even for two pending ESCs.
        EXPECT_FALSE(decoder.waitingForMore());
        EXPECT_EQ(show(drain(decoder)), show(c.afterTimeout));
        // The decoder starts afresh: a plain letter is a letter again.
        feed(decoder, "D"sv);
        // 'D' is a telling letter, as it ends the sequences for Left. A leftover ESC or CSI would
        // take it in, and the pair ('D', 32) would not come out.
        EXPECT_EQ(show(drain(decoder)), show({chr('D', 32)}));
    }
}

// A sequence, string or character that has started, then a pause (any number of waits),
// then its rest: one key, never the rest as text.
struct PauseCase {
    const char* label;
    // Must end past the point where a lone ESC is still possible, or the check on escapePending()
    // below fails.
    std::string_view start;
    std::string_view rest;
    // Empty where the finished sequence is no key, as for a colour answer. The row then shows that
    // neither half turned into text.
    Keys expected;
};

// The overlong row goes past the decoder's cap and still has to be followed to its final 'A';
// giving up at the cap would let the remaining bytes out as typed characters.
const PauseCase kPauseCases[] = {
    // Topic: sequences.
    {"Ctrl+Left cut after its modifier", "\x1b[1;5"sv, "D"sv, {ext(115)}},
    {"cut right after CSI", "\x1b["sv, "A"sv, {kUp}},
    {"cut right after SS3", "\x1bO"sv, "P"sv, {f(1)}},
    {"Alt with a cut sequence", "\x1b\x1b["sv, "A"sv, {ext(152)}},
    {"cut in an intermediate", "\x1b[ "sv, "q"sv, {}},
    {"rxvt number before its final", "\x1b[23"sv, "$"sv, {shiftF(11)}},
    {"Linux console's key", "\x1b[["sv, "E"sv, {f(5)}},
    {"SS3 with a modifier", "\x1bO2"sv, "P"sv, {shiftF(1)}},
    {"overlong CSI", "\x1b[111111111111111111111111111111111111111111"sv, "A"sv, {}},
    // Topic: strings.
    {"colour answer", "\x1b]11;rgb:ff"sv, "ff/ffff/ffff\x1b\\"sv, {}},
    {"string cut between ESC and the backslash", "\x1b]11;x\x1b"sv, "\\"sv, {}},
    // Topic: UTF-8.
    {"UTF-8 lead byte", "\xe2"sv, "\x89\xa1"sv, {chr(240, 0)}},
    {"UTF-8 missing its last byte", "\xe2\x89"sv, "\xa1"sv, {chr(240, 0)}},
    {"Alt and a cut character", "\x1b\xc3"sv, "\xa9"sv, {kNoMeaningKey}},
};

TEST(KeyDecoder, ASequenceThatHasStartedIsWaitedForToItsEnd) {
    for (const PauseCase& c : kPauseCases) {
        SCOPED_TRACE(c.label);
        KeyDecoder decoder;
        feed(decoder, c.start);
        // Three waits instead of one, because the first timeout must not change the state in a way
        // that makes the second behave differently.
        for (int wait = 0; wait < 3; ++wait) {
            EXPECT_TRUE(decoder.waitingForMore());
            // A caller can tell by this that the wait has no short limit: more bytes are due, but
            // no Esc key hangs on the time.
            EXPECT_FALSE(decoder.escapePending()) << "waited for without limit";
            decoder.timeout();
            // Nothing may come out during the pause, neither a key guessed from the first half nor
            // its bytes as characters.
            EXPECT_EQ(show(drain(decoder)), show({}));
        }
        feed(decoder, c.rest);
        EXPECT_FALSE(decoder.waitingForMore());
        // For "\x1b[1;5", three timeouts and then "D", this is the single key Ctrl+Left (115), not
        // the letter 'D'.
        EXPECT_EQ(show(drain(decoder)), show(c.expected));
    }
}

// endOfInput() is called without a timeout() before it, so it has to settle a lone ESC by itself.
// It differs from timeout() on what has started: "\x1b[1;5" outlives a timeout but is dropped
// here.
TEST(KeyDecoder, EndOfInputSettlesWhatIsPending) {
    struct EndCase {
        const char* label;
        std::string_view bytes;
        Keys expected;
    };
    // Only ESCs turn into keys at the end of the input; an unfinished sequence, string or
    // character gives an empty list.
    const EndCase kCases[] = {
        {"lone ESC is Esc", "\x1b"sv, {kEsc}},
        {"two ESCs are two Escs", "\x1b\x1b"sv, {kEsc, kEsc}},
        {"CSI with parameters is dropped", "\x1b[1;5"sv, {}},
        {"CSI alone is dropped", "\x1b["sv, {}},
        {"a string is dropped", "\x1b]11;rgb"sv, {}},
        {"a character is dropped", "\xe2\x89"sv, {}},
    };
    for (const EndCase& c : kCases) {
        SCOPED_TRACE(c.label);
        KeyDecoder decoder;
        feed(decoder, c.bytes);
        decoder.endOfInput();
        EXPECT_FALSE(decoder.waitingForMore());
        EXPECT_EQ(show(drain(decoder)), show(c.expected));
        // After the row "\x1b[1;5" this letter would complete Ctrl+Left if the dropped parameters
        // were still held. It also shows that the decoder can be fed again after endOfInput().
        feed(decoder, "D"sv);
        EXPECT_EQ(show(drain(decoder)), show({chr('D', 32)}));
    }
}

TEST(KeyDecoder, TimeoutWithNothingPendingChangesNothing) {
    KeyDecoder decoder;
    feed(decoder, "a"sv);
    // The 'a' is decoded but not yet taken out, so this checks that a timeout acts on pending
    // bytes only and leaves the queue alone.
    decoder.timeout();
    EXPECT_EQ(show(drain(decoder)), show({kLetterA}));
    // drain() has already met the end of the queue once; asking an empty queue again must give
    // nullopt again.
    EXPECT_EQ(decoder.next(), std::nullopt);
}

TEST(KeyDecoder, SequenceSplitAcrossFeedsIsOneKey) {
    struct Split {
        const char* label;
        // What successive reads might deliver, with no timeout between them. All parts but the
        // last must leave a sequence open and complete no key, so each row needs at least two
        // parts.
        std::vector<std::string_view> parts;
        Keys expected;
    };
    const Split kSplits[] = {
        {"ESC, then the rest", {"\x1b"sv, "[1;5D"sv}, {ext(115)}},
        {"inside the parameters", {"\x1b[1;"sv, "5"sv, "D"sv}, {ext(115)}},
        {"rxvt final alone", {"\x1b[23"sv, "$"sv}, {shiftF(11)}},
        {"Linux console's key", {"\x1b["sv, "["sv, "E"sv}, {f(5)}},
        {"UTF-8 byte by byte", {"\xe2"sv, "\x89"sv, "\xa1"sv}, {chr(240, 0)}},
        {"a string, then a key", {"\x1b]11;"sv, "rgb:0/0/0\x1b"sv, "\\\x1b[A"sv}, {kUp}},
    };
    for (const Split& s : kSplits) {
        SCOPED_TRACE(s.label);
        KeyDecoder decoder;
        // Written as i + 1 < size() so that the last part is left out without subtracting from an
        // unsigned size, which would wrap at zero.
        for (std::size_t i = 0; i + 1 < s.parts.size(); ++i) {
            feed(decoder, s.parts[i]);
            EXPECT_TRUE(decoder.waitingForMore());
            // Catches a key given out too early, such as one made from "\x1b[1;" before its
            // modifier and final have come.
            EXPECT_FALSE(decoder.hasKey());
        }
        // The last part goes through the overload for a whole block, the earlier ones byte by
        // byte, so both have to share the same state. In the last row the block holds the
        // backslash that ends the string and a complete Up key after it.
        decoder.feed(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(s.parts.back().data()), s.parts.back().size()));
        EXPECT_FALSE(decoder.waitingForMore());
        EXPECT_EQ(show(drain(decoder)), show(s.expected));
    }
}

TEST(KeyDecoder, ResetDropsPendingBytesAndDecodedKeys) {
    KeyDecoder decoder;
    // Leaves both kinds of state behind: two finished keys in the queue and a CSI open after "1;".
    feed(decoder, "ab\x1b[1;"sv);
    decoder.reset();
    EXPECT_FALSE(decoder.waitingForMore());
    EXPECT_FALSE(decoder.hasKey());
    // If the open CSI had survived the reset, these bytes would complete "\x1b[1;5D" and give
    // Ctrl+Left (115). After a full reset they are two typed characters, the digit with its
    // top-row scan code 6.
    feed(decoder, "5D"sv);
    EXPECT_EQ(show(drain(decoder)), show({chr('5', 6), chr('D', 32)}));
}

TEST(KeyDecoder, DropKeysKeepsThePlaceInASequence) {
    KeyDecoder decoder;
    // Two typed keys, a complete colour answer, then the start of a cursor style answer, cut after
    // its digit.
    feed(decoder, "ab\x1b]11;rgb:1/2/3\x1b\\\x1bP1$r4"sv);
    // Unlike reset(), this empties the queue but keeps the unfinished string. Otherwise the " q"
    // that follows would come out as a typed space and 'q'.
    decoder.dropKeys();
    EXPECT_FALSE(decoder.hasKey());
    feed(decoder, " q\x1b\\x"sv);  // the rest of the answer is not text
    EXPECT_EQ(show(drain(decoder)), show({chr('x', 45)}));
    // The digit 4 came before dropKeys() and the end of the answer after it, so the decoder must
    // have kept the collected text too. Reports are also fetched separately from keys: draining
    // the keys just above did not remove this one.
    EXPECT_EQ(decoder.nextReport(), (TerminalReport{TerminalReport::Kind::cursorStyle, 4}));
}

TEST(KeyDecoder, AnswersOfTheTerminalAreReported) {
    using Kind = TerminalReport::Kind;
    struct ReportCase {
        const char* label;
        std::string_view bytes;
        // For a cursor style the second member is the digit in the answer, so "1$r2 q" gives 2.
        // For device attributes it is 0 whatever the parameters were; the report only says that an
        // answer came.
        std::vector<TerminalReport> reports;
        // Mostly empty, because an answer must not leave any of its bytes behind as typed keys.
        Keys keys;
    };
    // An unwanted answer is still consumed whole: style 9, another setting and the '>' form give
    // neither a report nor a key. The attributes answer that exceeds the cap is reported all the
    // same, although an overlong key sequence is dropped.
    const ReportCase kCases[] = {
        // Topic: the cursor style.
        {"steady block", "\x1bP1$r2 q\x1b\\"sv, {{Kind::cursorStyle, 2}}, {}},
        {"blinking underline, ended by BEL", "\x1bP1$r3 q\x07"sv, {{Kind::cursorStyle, 3}}, {}},
        {"older xterm's swapped valid flag", "\x1bP0$r4 q\x1b\\"sv, {{Kind::cursorStyle, 4}}, {}},
        {"not supported", "\x1bP0$r\x1b\\"sv, {}, {}},
        {"a style out of range", "\x1bP1$r9 q\x1b\\"sv, {}, {}},
        {"another setting", "\x1bP1$r0m\x1b\\"sv, {}, {}},
        {"the same text in an OSC", "\x1b]1$r2 q\x1b\\"sv, {}, {}},
        {"an answer cut by a key", "\x1bP1$r2\x1b[A"sv, {}, {kUp}},
        {"between typed keys",
         "a\x1bP1$r6 q\x1b\\b"sv,
         {{Kind::cursorStyle, 6}},
         {kLetterA, chr('b', 48)}},
        // Topic: the device attributes.
        {"short", "\x1b[?1;2c"sv, {{Kind::deviceAttributes, 0}}, {}},
        {"longer than the cap",
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;40c"sv,
         {{Kind::deviceAttributes, 0}},
         {}},
        {"the Linux console's", "\x1b[?6c"sv, {{Kind::deviceAttributes, 0}}, {}},
        {"the style, then the attributes",
         "\x1bP1$r2 q\x1b\\\x1b[?62;22c"sv,
         {{Kind::cursorStyle, 2}, {Kind::deviceAttributes, 0}},
         {}},
        {"secondary attributes are no answer asked for", "\x1b[>0;276;0c"sv, {}, {}},
    };
    for (const ReportCase& c : kCases) {
        SCOPED_TRACE(c.label);
        KeyDecoder decoder;
        feed(decoder, c.bytes);
        std::vector<TerminalReport> reports;
        // Reports are taken out before the keys. The order between a report and the keys around it
        // is therefore not checked, only the order within each kind.
        while (const std::optional<TerminalReport> report = decoder.nextReport())
            reports.push_back(*report);
        // Comparing the whole list also catches a report given twice or in the wrong order.
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(show(drain(decoder)), show(c.keys));
    }
}

// A pause anywhere inside a key's bytes, except right after a lone ESC (where the pause is
// what tells Esc from a sequence), changes nothing.
TEST(KeyDecoder, APauseInsideAKeyChangesNothing) {
    for (const Case& c : kCompleteCases) {
        // Runs over each cut that leaves bytes on both sides, so rows of one byte are skipped.
        // "\x1b[1;5D" has six bytes and is cut after 1 to 5 of them.
        for (std::size_t length = 1; length < c.bytes.size(); ++length) {
            SCOPED_TRACE(std::string(c.label) + ", pause after " + std::to_string(length) +
                         " bytes");
            KeyDecoder decoder;
            feed(decoder, c.bytes.substr(0, length));
            // Here a timeout is supposed to make a difference, so the cut proves nothing. For
            // "\x1b[1;5D" this skips the cut after the first byte; in other rows it also skips
            // cuts after ESC ESC or after a bare string introducer such as ESC ].
            if (decoder.escapePending()) continue;
            // The cut may also fall between two finished keys, where the timeout has nothing to
            // settle.
            decoder.timeout();
            feed(decoder, c.bytes.substr(length));
            EXPECT_FALSE(decoder.waitingForMore());
            // Nothing was drained at the pause, so keys from both halves are still in the queue
            // and the row's full list applies.
            EXPECT_EQ(show(drain(decoder)), show(c.expected));
        }
    }
}

// A sequence cut off anywhere, timed out and then ended (the terminal went away) leaves no
// text: none of its bytes reach the line as typed characters. (Keys completed before the cut
// may come out, and so may the Esc of a lone ESC: it has no character from 32 up.)
TEST(KeyDecoder, CutOffSequencesNeverBecomeText) {
    for (const Case& c : kCompleteCases) {
        for (std::size_t length = 1; length < c.bytes.size(); ++length) {
            SCOPED_TRACE(std::string(c.label) + ", first " + std::to_string(length) + " bytes");
            KeyDecoder decoder;
            feed(decoder, c.bytes.substr(0, length));
            // timeout() comes first, as it would when a terminal falls silent and then closes. It
            // settles a lone ESC, and endOfInput() then drops whatever is still open.
            decoder.timeout();
            decoder.endOfInput();
            for (const PcKey& key : drain(decoder)) {
                // Passes over keys that type no text: those with character 0, and control
                // characters such as Enter (13) and Esc (27).
                if (key.character < 32) continue;
                // Only membership is asked, not order or number, because a cut row gives just some
                // of its keys. With "\x1b[1;5D" cut after five bytes, a '5' that leaked out would
                // have character 53, is not in the row's list, and fails.
                const bool expected =
                    std::find(c.expected.begin(), c.expected.end(), key) != c.expected.end();
                EXPECT_TRUE(expected) << "typed " << show({key});
            }
        }
    }
}

// Whatever bytes arrive, the decoder never produces the interruption key and always comes
// back to rest at the end of the input.
TEST(KeyDecoder, RandomBytesNeverGiveCtrlBreakAndNeverStick) {
    // The fixed seed makes each run try the same bytes, so a failure can be repeated. The values
    // are used with % instead of a standard distribution, whose results may differ from one
    // library to another.
    std::mt19937 generator(20240601);
    // Bytes weighted towards the ones that drive the state machine.
    const std::string_view interesting =
        "\x1b[O;0123456789~$^@ABCDHFPQRSZabcdM\x18\x1a\x80\xc3\xe2\xf0]_X\\\x07"sv;
    // Each round has its own decoder, so a failing byte string fails by itself and does not depend
    // on the rounds before it.
    for (int round = 0; round < 2000; ++round) {
        KeyDecoder decoder;
        std::string bytes;
        // Gives 1 to 24 bytes; the string is never empty.
        const int length = 1 + static_cast<int>(generator() % 24);
        // About one byte in three is any value from 0 to 255, the rest come from the list above.
        // Evenly random bytes would rarely build an ESC followed by a matching introducer and
        // final.
        for (int i = 0; i < length; ++i)
            bytes += (generator() % 3 == 0) ? static_cast<char>(generator() % 256)
                                            : interesting[generator() % interesting.size()];
        // The bytes are the only clue to a failing round, and PrintToString shows control bytes as
        // escapes, so they can be copied into a table row.
        SCOPED_TRACE(::testing::PrintToString(bytes));
        feed(decoder, bytes);
        decoder.timeout();
        decoder.endOfInput();
        // ASSERT leaves the test at the first bad round; with EXPECT a single fault could print a
        // message for each of the 2000 rounds.
        ASSERT_FALSE(decoder.waitingForMore());
        // kCtrlBreak is reserved for the interruption, so no input may decode to it, however
        // broken. Ctrl+C is a different key here, the pair (3, 46).
        for (const PcKey& key : drain(decoder)) ASSERT_NE(key, kCtrlBreak);
    }
}

}  // namespace
}  // namespace velmor
