#include "console/LineEditor.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "console/Console.h"
#include "platform/ControlCharacters.h"
#include "runend/RunEnd.h"

namespace velmor {
namespace {

// Editing codes: the code of the control character that gives the same
// function (Ctrl+B and Ctrl+Left both give 2).
namespace code {
inline constexpr std::uint8_t wordLeft = 2;
inline constexpr std::uint8_t interrupt = 3;
inline constexpr std::uint8_t eraseToEnd = 5;
inline constexpr std::uint8_t wordRight = 6;
inline constexpr std::uint8_t bell = 7;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t ctrlEnter = 10;
inline constexpr std::uint8_t home = 11;
inline constexpr std::uint8_t ctrlHome = 12;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t end = 14;
inline constexpr std::uint8_t insert = 18;
inline constexpr std::uint8_t keyLine = 20;
inline constexpr std::uint8_t eraseLine = 21;
inline constexpr std::uint8_t ctrlPageDown = 26;
inline constexpr std::uint8_t right = 28;
inline constexpr std::uint8_t left = 29;
inline constexpr std::uint8_t up = 30;
inline constexpr std::uint8_t down = 31;
inline constexpr std::uint8_t del = 127;
}  // namespace code

constexpr EditorKey typed(std::uint8_t c) { return {EditorKey::Kind::character, c}; }
constexpr EditorKey editing(std::uint8_t c) { return {EditorKey::Kind::editingCode, c}; }
constexpr EditorKey functionKey(std::uint8_t n) { return {EditorKey::Kind::functionKey, n}; }
constexpr EditorKey kIgnored{EditorKey::Kind::ignored, 0};

// The control characters 0 to 31, from a key or a redirected standard input: a
// typed character (stored and shown as its glyph) or an editing code, as the
// table of control characters says. An editing code is the code of the
// character itself, except Esc, which erases the line as Ctrl+U does; 0 comes
// from standard input only and types 254.
constexpr std::array<EditorKey, 32> kControlCharacters = [] {
    std::array<EditorKey, 32> keys{};
    for (std::uint8_t c = 0; c < keys.size(); ++c)
        keys[c] = kControlCharacterUses[c] == ControlCharacterUse::typed ? typed(c) : editing(c);
    keys[0] = typed(254);
    keys[27] = editing(code::eraseLine);
    return keys;
}();

// A byte of a redirected standard input (CR and LF end the line before this).
constexpr EditorKey inputByteKey(std::uint8_t byte) {
    if (byte < 32) return kControlCharacters[byte];
    if (byte == 253) return kIgnored;
    return typed(byte);
}

// A byte of a redirected standard input inside a run of typed characters: the
// character it types (0 types 254), dropped (253), or the end of the run (an
// editing code, the line ends CR and LF among them).
constexpr std::uint16_t kDroppedByte = 0x100;
constexpr std::uint16_t kEndsRun = 0x200;
constexpr std::array<std::uint16_t, 256> kRunBytes = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const EditorKey key = inputByteKey(static_cast<std::uint8_t>(byte));
        table[byte] = key.kind == EditorKey::Kind::character ? key.value
                      : key.kind == EditorKey::Kind::ignored ? kDroppedByte
                                                             : kEndsRun;
    }
    return table;
}();
static_assert(kRunBytes['\r'] == kEndsRun && kRunBytes['\n'] == kEndsRun, "a line end ends a run");
static_assert(kRunBytes[0] == 254 && kRunBytes[253] == kDroppedByte && kRunBytes['a'] == 'a');

// Extended keys by scan code: one row per key or range.
struct ExtendedRow {
    std::uint8_t first;
    std::uint8_t last;
    EditorKey::Kind kind;
    std::uint8_t value;  // the editing code, or the first function key's number
};
constexpr ExtendedRow kExtendedKeys[] = {
    {59, 68, EditorKey::Kind::functionKey, 1},                   // F1 to F10
    {133, 134, EditorKey::Kind::functionKey, 11},                // F11, F12
    {135, 140, EditorKey::Kind::noMeaning, 0},                   // Shift/Ctrl/Alt with F11, F12
    {84, 113, EditorKey::Kind::noMeaning, 0},                    // Shift, Ctrl, Alt with F1 to F10
    {16, 25, EditorKey::Kind::noMeaning, 0},                     // Alt with a letter
    {30, 38, EditorKey::Kind::noMeaning, 0},                     //
    {44, 50, EditorKey::Kind::noMeaning, 0},                     //
    {115, 115, EditorKey::Kind::editingCode, code::wordLeft},    // Ctrl+Left
    {117, 117, EditorKey::Kind::editingCode, code::eraseToEnd},  // Ctrl+End
    {116, 116, EditorKey::Kind::editingCode, code::wordRight},   // Ctrl+Right
    {71, 71, EditorKey::Kind::editingCode, code::home},          // Home
    {119, 119, EditorKey::Kind::editingCode, code::ctrlHome},    // Ctrl+Home
    {79, 79, EditorKey::Kind::editingCode, code::end},           // End
    {82, 82, EditorKey::Kind::editingCode, code::insert},        // Ins
    {118, 118, EditorKey::Kind::editingCode, code::ctrlPageDown},  // Ctrl+PgDn
    {77, 77, EditorKey::Kind::editingCode, code::right},           // Right
    {75, 75, EditorKey::Kind::editingCode, code::left},            // Left
    {72, 72, EditorKey::Kind::editingCode, code::up},              // Up
    {80, 80, EditorKey::Kind::editingCode, code::down},            // Down
    {83, 83, EditorKey::Kind::editingCode, code::del},             // Del
    {3, 3, EditorKey::Kind::noMeaning, 0},                         // Ctrl+2
    {15, 15, EditorKey::Kind::noMeaning, 0},                       // Shift+Tab
    {73, 73, EditorKey::Kind::noMeaning, 0},                       // PgUp
    {81, 81, EditorKey::Kind::noMeaning, 0},                       // PgDn
    {114, 114, EditorKey::Kind::noMeaning, 0},                     // Ctrl+PrtSc
    {120, 132, EditorKey::Kind::noMeaning, 0},  // Alt+1 to Alt+0, Alt+-, Alt+=, Ctrl+PgUp
};

constexpr bool extendedRowsDisjoint() {
    for (std::size_t i = 0; i < std::size(kExtendedKeys); ++i)
        for (std::size_t j = i + 1; j < std::size(kExtendedKeys); ++j)
            if (kExtendedKeys[i].first <= kExtendedKeys[j].last &&
                kExtendedKeys[j].first <= kExtendedKeys[i].last)
                return false;
    return true;
}
static_assert(extendedRowsDisjoint(), "each scan code has one meaning");

EditorKey extendedKey(std::uint8_t scanCode) {
    for (const ExtendedRow& row : kExtendedKeys) {
        if (scanCode < row.first || scanCode > row.last) continue;
        if (row.kind == EditorKey::Kind::functionKey)
            return functionKey(static_cast<std::uint8_t>(row.value + (scanCode - row.first)));
        return {row.kind, row.value};
    }
    return kIgnored;  // a scan code in no table: the editor goes on waiting
}

// What an editing code does to insert mode before its function runs.
enum class InsertModeAfter : std::uint8_t { off, unchanged };

bool isWordCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The high bit of each byte of `word` that is below 32 or is 253, and maybe of
// bytes after such a byte (never when there is none): a byte below 32 sets its
// high bit when 32 is taken off it (the byte itself having none), and so does
// 253 once it is made 0 by exclusive or and 1 is taken off. A borrow carries
// into the next byte only from a byte that is caught itself.
constexpr std::uint64_t controlOr253Bits(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const std::uint64_t other = word ^ (253 * kOnes);
    return (((word - 32 * kOnes) & ~word) | ((other - kOnes) & ~other)) & kHighBits;
}
static_assert(controlOr253Bits(0x7E20FFFE80FC617Au) == 0);
static_assert(controlOr253Bits(0x7E7E7E7E7E7E7E1Fu) != 0 &&
              controlOr253Bits(0x007E7E7E7E7E7E7Eu) != 0);
static_assert(controlOr253Bits(0x7E7E7EFD7E7E7E7Eu) != 0 &&
              controlOr253Bits(0x0101010101010101u) != 0);

// The bytes a long run is looked at in, at once.
constexpr std::ptrdiff_t kLookedAtOnce = 256;

// Whether the kLookedAtOnce bytes at `at` may hold one below 32 or 253 (never
// false when one does), in the vector registers the compiler has and in plain
// words where it has none. Three is added to each byte, so that 253 wraps to 0
// and 0 to 31 become 3 to 34, and the least of them is looked at: at most 34 is
// a byte below 32, 253, or one of 254 and 255, which the caller then looks at
// again.
bool mayHoldControlOr253(const std::uint8_t* at) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    const auto shifted = [at](std::ptrdiff_t offset) {
        Bytes bytes;
        std::memcpy(&bytes, at + offset, sizeof bytes);
        return bytes + 3;
    };
    Bytes lowest = shifted(0);
    for (std::ptrdiff_t offset = sizeof(Bytes); offset < kLookedAtOnce; offset += sizeof(Bytes)) {
        const Bytes next = shifted(offset);
        lowest = next < lowest ? next : lowest;
    }
    const auto caught = lowest <= 34;
    std::uint64_t words[2];
    std::memcpy(words, &caught, sizeof words);
    return (words[0] | words[1]) != 0;
}

// How many bytes from `begin` on type themselves (kRunBytes gives the byte
// itself): every byte from 32 on but 253, and the control characters that are
// typed. kLookedAtOnce bytes at a time while none of them may be below 32 or
// 253, sixteen at a time while none is, then one at a time.
std::size_t plainBytes(const std::uint8_t* begin, const std::uint8_t* end) {
    const std::uint8_t* at = begin;
    for (;;) {
        while (end - at >= kLookedAtOnce && !mayHoldControlOr253(at)) at += kLookedAtOnce;
        if (end - at < 16) break;
        std::uint64_t words[2];
        std::memcpy(words, at, sizeof words);
        if ((controlOr253Bits(words[0]) | controlOr253Bits(words[1])) != 0) break;
        at += sizeof words;
    }
    while (at != end && kRunBytes[*at] == *at) ++at;
    return static_cast<std::size_t>(at - begin);
}

class LineEditor {
public:
    explicit LineEditor(Console& console)
        : console_(console),
          inputIsConsole_(!console.state().inputRedirected),
          echo_(!(console.state().inputRedirected && console.state().outputRedirected)),
          interruption_(console.machine().system.interruptionWord()) {}

    std::string run();

private:
    // One row of the editing table.
    struct EditingRow {
        std::uint8_t code;
        void (LineEditor::*function)();
        InsertModeAfter insertMode;
    };

    EditorKey nextKey();
    void typeCharacter(std::uint8_t character);
    void typeBufferedRun();
    void runEditingCode(std::uint8_t editingCode);

    // The editing functions.
    void wordLeft();
    void interruptLine();
    void eraseToEnd();
    void wordRight();
    void backspace();
    void tab();
    void doNothing() {}
    void home() { moveBackTo(0); }
    void enter() { endLine(); }
    void end() { moveForwardTo(line_.length); }
    void toggleInsert() { line_.insertMode = !line_.insertMode; }
    void toggleKeyLine() { console_.toggleKeyLine(); }
    void eraseLine();
    void right();
    void left();
    void deleteUnder();

    // The editing table. The codes 2, 3, 5, 6, 10, 11, 13, 14, 21, 28 and 29 switch
    // insert mode off before their function runs. A code without a row sounds the
    // bell and leaves insert mode as it is: 7 (Ctrl+G), 12 (Ctrl+Home, Ctrl+L), 26
    // (Ctrl+PgDn), 30 (Up, Ctrl+6) and 31 (Down, Ctrl+-).
    // clang-format off
    static constexpr EditingRow kEditingTable[] = {
        {code::wordLeft,     &LineEditor::wordLeft,         InsertModeAfter::off},       // Ctrl+Left, Ctrl+B
        {code::interrupt,    &LineEditor::interruptLine,    InsertModeAfter::off},       // Ctrl+C, Ctrl+Break
        {code::eraseToEnd,   &LineEditor::eraseToEnd,       InsertModeAfter::off},       // Ctrl+End, Ctrl+E
        {code::wordRight,    &LineEditor::wordRight,        InsertModeAfter::off},       // Ctrl+Right, Ctrl+F
        {code::backspace,    &LineEditor::backspace,        InsertModeAfter::unchanged}, // Backspace, Ctrl+H
        {code::tab,          &LineEditor::tab,              InsertModeAfter::unchanged}, // Tab, Ctrl+I
        {code::ctrlEnter,    &LineEditor::doNothing,        InsertModeAfter::off},       // Ctrl+Enter, Ctrl+J
        {code::home,         &LineEditor::home,             InsertModeAfter::off},       // Home, Ctrl+K
        {code::enter,        &LineEditor::enter,            InsertModeAfter::off},       // Enter, Ctrl+M
        {code::end,          &LineEditor::end,              InsertModeAfter::off},       // End, Ctrl+N
        {code::insert,       &LineEditor::toggleInsert,     InsertModeAfter::unchanged}, // Ins, Ctrl+R
        {code::keyLine,      &LineEditor::toggleKeyLine,    InsertModeAfter::unchanged}, // Ctrl+T
        {code::eraseLine,    &LineEditor::eraseLine,        InsertModeAfter::off},       // Esc, Ctrl+U
        {code::right,        &LineEditor::right,            InsertModeAfter::off},       // Right, Ctrl+Backslash
        {code::left,         &LineEditor::left,             InsertModeAfter::off},       // Left, Ctrl+]
        {code::del,          &LineEditor::deleteUnder,      InsertModeAfter::unchanged}, // Del
    };
    // clang-format on
    static constexpr bool editingTableSound() {
        // One row per code, and none for the codes that only sound the bell.
        for (std::size_t i = 0; i < std::size(kEditingTable); ++i) {
            const std::uint8_t c = kEditingTable[i].code;
            if (c == code::bell || c == code::ctrlHome || c == code::ctrlPageDown ||
                c == code::up || c == code::down)
                return false;
            for (std::size_t j = i + 1; j < std::size(kEditingTable); ++j)
                if (kEditingTable[j].code == c) return false;
        }
        return true;
    }

    void putPendingKeys();
    // Whether `count` characters put in at the cursor keep the line within its
    // limit (in overwrite mode only those past its end lengthen it).
    bool fitsInLine(int count) const;
    void putCharacters(const std::uint8_t* characters, int count);
    void redraw();
    void moveForwardTo(std::uint16_t index);
    void moveBackTo(std::uint16_t index);
    void moveOffPendingWrap();
    void moveToEndForRunEnd();
    void endLine();
    void deleteAt(std::uint16_t index, std::uint16_t newCursor);
    [[noreturn]] void interrupt(int signal);

    Console& console_;
    AnswerLine line_;
    const bool inputIsConsole_;
    const bool echo_;  // nothing is echoed when neither stream is the console
    const volatile int* const interruption_;  // the system's word, or nullptr
    int pendingSignal_ = 0;
};

std::string LineEditor::run() {
    moveOffPendingWrap();
    while (!line_.done) {
        console_.hideCursor();
        bool keyWaiting = false;
        if (inputIsConsole_) {
            keyWaiting = console_.machine().keyboard.keyWaiting();
            if (!keyWaiting) putPendingKeys();
        }
        console_.showCursor(line_.insertMode ? TypingMode::insert : TypingMode::overwrite);
        if (inputIsConsole_ && !keyWaiting) console_.beforeWait();
        const EditorKey key = nextKey();
        console_.hideCursor();

        switch (key.kind) {
        case EditorKey::Kind::character:
            typeCharacter(key.value);
            if (!inputIsConsole_) typeBufferedRun();
            break;
        case EditorKey::Kind::editingCode:
            putPendingKeys();
            runEditingCode(key.value);
            break;
        case EditorKey::Kind::functionKey:
            // The function keys' texts are all empty: nothing is typed.
            putPendingKeys();
            break;
        case EditorKey::Kind::noMeaning:
            putPendingKeys();
            console_.beep();
            break;
        case EditorKey::Kind::ignored:
            if (!inputIsConsole_) typeBufferedRun();
            break;
        }
    }
    console_.hideCursor();
    return std::string(reinterpret_cast<const char*>(line_.text.data()), line_.length);
}

EditorKey LineEditor::nextKey() {
    Machine& machine = console_.machine();
    if (inputIsConsole_) {
        const PcKey key = machine.keyboard.readKey();
        if (key == kCtrlBreak) pendingSignal_ = machine.system.interruptingSignal();
        return translateKey(key.character, key.scanCode);
    }
    // A redirected standard input (its line ends arrive as CR); a signal
    // arrives as Ctrl+Break before the next byte.
    for (;;) {
        if (const int signal = machine.system.interruptingSignal()) {
            pendingSignal_ = signal;
            return editing(code::interrupt);
        }
        const int byte = console_.readRedirectedByte();
        if (byte == StandardStreams::kInterrupted) continue;
        if (byte == StandardStreams::kEndOfInput) {
            putPendingKeys();
            moveToEndForRunEnd();
            raiseError(error::inputPastEndOfFile);
        }
        if (byte == '\r') return editing(code::enter);
        return translateInputByte(static_cast<std::uint8_t>(byte));
    }
}

void LineEditor::typeCharacter(std::uint8_t character) {
    // The group waiting goes in when a 17th character comes.
    if (line_.pendingCount == AnswerLine::kMaxPending) putPendingKeys();
    line_.pendingKeys[static_cast<std::size_t>(line_.pendingCount++)] = character;
}

// After a typed (or dropped) byte of a redirected standard input: the typed
// characters right behind it that are already read ahead are taken as one run,
// up to the next byte that is not one (an editing code, a line end) or the end
// of what is buffered. Each goes into the groups as the loop would put it, so
// every group still goes in, or is refused with its beep, with one redraw; what
// the run leaves out is the loop's work per key. The loop hides the cursor
// after each key and shows it again before the next read, and nothing between
// looks at it, so the run neither shows nor hides it.
//
// The bytes that type themselves are copied into the group waiting as a whole
// stretch at a time. An interruption is looked for in the system's word before
// the run, after the byte that follows each group put in (whose bell may come
// with a signal, as the loop would see it before the next byte), and before
// each byte that is not such a plain one; between two groups nothing else can
// bring one, and a signal from outside is seen at most a group later, which is
// as if it had come that much later. A system without the word has every byte
// read by the loop.
void LineEditor::typeBufferedRun() {
    if (interruption_ == nullptr) return;
    const volatile int& interrupted = *interruption_;
    const std::span<const std::uint8_t> bytes = console_.bufferedRedirectedInput();
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    const std::uint8_t* at = begin;
    // The bytes used are taken from the stream also when putting a group in
    // fails (out of memory for a beep's output) and the run ends there.
    std::size_t used = 0;
    struct Taken {
        Console& console;
        const std::size_t& count;
        ~Taken() { console.takeRedirectedInput(count); }
    } taken{console_, used};

    AnswerLine& l = line_;
    int pending = l.pendingCount;
    constexpr int kGroup = AnswerLine::kMaxPending;
    // A 17th character, the one at `next`: the group waiting goes in first.
    const auto putGroup = [&](const std::uint8_t* next) {
        used = static_cast<std::size_t>(next - begin) + 1;
        l.pendingCount = pending;
        if (fitsInLine(kGroup)) {
            putPendingKeys();
        } else {
            // Refused whole, as putting it in would refuse it.
            l.pendingCount = 0;
            console_.beep();
        }
        pending = 0;
    };
    while (at != end && interrupted == 0) {
        const std::uint16_t meaning = kRunBytes[*at];
        if (meaning != *at) [[unlikely]] {
            if (meaning == kEndsRun) break;
            if (meaning != kDroppedByte) {
                if (pending == kGroup) putGroup(at);
                l.pendingKeys[static_cast<std::size_t>(pending++)] =
                    static_cast<std::uint8_t>(meaning);
            }
            ++at;
            continue;
        }
        const std::uint8_t* const plainEnd = at + plainBytes(at, end);
        while (at != plainEnd) {
            if (pending == kGroup && !fitsInLine(kGroup)) {
                // The line is full: the byte after each group refuses it with
                // a beep and the line stays as it is, so the rest of the run
                // goes the same way at once: a beep for every 16 bytes begun,
                // and the last of them waiting as the group.
                const std::ptrdiff_t rest = plainEnd - at;
                const std::ptrdiff_t refused = (rest + kGroup - 1) / kGroup;
                const std::uint8_t* const last = at + kGroup * (refused - 1);
                used = static_cast<std::size_t>(last - begin) + 1;
                l.pendingCount = 0;
                pending = 0;
                console_.beeps(static_cast<std::size_t>(refused));
                pending = static_cast<int>(plainEnd - last);
                std::memcpy(l.pendingKeys.data(), last, static_cast<std::size_t>(pending));
                at = plainEnd;
                break;
            }
            if (pending == kGroup) {
                putGroup(at);
                if (interrupted != 0) {
                    // Seen before the byte after the 17th.
                    l.pendingKeys[static_cast<std::size_t>(pending++)] = *at++;
                    break;
                }
            }
            std::uint8_t* const into = &l.pendingKeys[static_cast<std::size_t>(pending)];
            if (pending == 0 && plainEnd - at >= kGroup) {
                std::memcpy(into, at, kGroup);  // a whole group, the common case
                pending = kGroup;
                at += kGroup;
                continue;
            }
            const auto count =
                std::min(static_cast<std::ptrdiff_t>(kGroup - pending), plainEnd - at);
            std::memcpy(into, at, static_cast<std::size_t>(count));
            pending += static_cast<int>(count);
            at += count;
        }
    }
    l.pendingCount = pending;
    used = static_cast<std::size_t>(at - begin);
}

void LineEditor::runEditingCode(std::uint8_t editingCode) {
    static_assert(editingTableSound(), "one row per editing code, none for the bell's codes");
    for (const EditingRow& row : kEditingTable) {
        if (row.code != editingCode) continue;
        if (row.insertMode == InsertModeAfter::off) line_.insertMode = false;
        (this->*row.function)();
        return;
    }
    console_.beep();
}

void LineEditor::wordLeft() {
    // Back over non-word characters, then over word characters, to the first
    // character of that word; to index 0 when no word lies before the cursor.
    std::uint16_t at = line_.cursorIndex;
    while (at > 0 && !isWordCharacter(line_.text[at - 1u])) --at;
    while (at > 0 && isWordCharacter(line_.text[at - 1u])) --at;
    moveBackTo(at);
}

void LineEditor::interruptLine() {
    moveToEndForRunEnd();
    interrupt(pendingSignal_);
}

void LineEditor::eraseToEnd() {
    AnswerLine& l = line_;
    l.redrawFrom = l.cursorIndex;
    l.screenIndex = l.cursorIndex;
    l.oldLength = l.length;
    l.length = l.cursorIndex;
    l.text[l.length] = 0;
    redraw();
}

void LineEditor::wordRight() {
    // Forward over word characters, then over non-word characters, to the
    // first character of the next word, or to the end of the line.
    std::uint16_t at = line_.cursorIndex;
    while (at < line_.length && isWordCharacter(line_.text[at])) ++at;
    while (at < line_.length && !isWordCharacter(line_.text[at])) ++at;
    moveForwardTo(at);
}

void LineEditor::backspace() {
    // The character before the cursor; at index 0 the one under it.
    const AnswerLine& l = line_;
    if (l.length == 0) return;
    const std::uint16_t at = l.cursorIndex == 0 ? 0 : static_cast<std::uint16_t>(l.cursorIndex - 1);
    deleteAt(at, at);
}

void LineEditor::tab() {
    // Blanks to the next multiple of 8, inserted or overwriting as the mode is.
    const int count = 8 - line_.cursorIndex % 8;
    std::uint8_t blanks[8];
    std::memset(blanks, ' ', sizeof blanks);
    putCharacters(blanks, count);
}

void LineEditor::eraseLine() {
    AnswerLine& l = line_;
    l.redrawFrom = 0;
    l.screenIndex = l.cursorIndex;
    l.oldLength = l.length;
    l.length = 0;
    l.cursorIndex = 0;
    l.text[0] = 0;
    redraw();
}

void LineEditor::right() {
    // At the end of the line a typed blank (within the limit); else a step
    // forward over the character under the cursor.
    if (line_.cursorIndex == line_.length) {
        const std::uint8_t blank = ' ';
        putCharacters(&blank, 1);
    } else {
        moveForwardTo(static_cast<std::uint16_t>(line_.cursorIndex + 1));
    }
}

void LineEditor::left() {
    if (line_.cursorIndex > 0) moveBackTo(static_cast<std::uint16_t>(line_.cursorIndex - 1));
}

void LineEditor::deleteUnder() {
    if (line_.cursorIndex < line_.length) deleteAt(line_.cursorIndex, line_.cursorIndex);
}

void LineEditor::deleteAt(std::uint16_t index, std::uint16_t newCursor) {
    AnswerLine& l = line_;
    l.screenIndex = l.cursorIndex;
    l.oldLength = l.length;
    // Move the rest of the line, its terminating 0 included, one place left.
    std::memmove(&l.text[index], &l.text[index + 1u], static_cast<std::size_t>(l.length - index));
    --l.length;
    l.cursorIndex = newCursor;
    l.redrawFrom = std::min(index, l.screenIndex);
    redraw();
}

void LineEditor::putPendingKeys() {
    if (line_.pendingCount == 0) return;
    const int count = line_.pendingCount;
    line_.pendingCount = 0;
    putCharacters(line_.pendingKeys.data(), count);
}

bool LineEditor::fitsInLine(int count) const {
    const AnswerLine& l = line_;
    if (l.insertMode) return l.length + count <= AnswerLine::kMaxLength;
    const int extension = count - (l.length - l.cursorIndex);
    return extension <= 0 || l.length + extension <= AnswerLine::kMaxLength;
}

void LineEditor::putCharacters(const std::uint8_t* characters, int count) {
    AnswerLine& l = line_;
    const auto n = static_cast<std::uint16_t>(count);
    if (!fitsInLine(count)) {
        console_.beep();
        return;
    }
    if (l.insertMode) {
        std::memmove(&l.text[l.cursorIndex + n], &l.text[l.cursorIndex],
                     static_cast<std::size_t>(l.length - l.cursorIndex + 1));
        l.oldLength = l.length;
        l.length = static_cast<std::uint16_t>(l.length + n);
    } else {
        const int extension = n - (l.length - l.cursorIndex);
        l.oldLength = l.length;
        if (extension > 0) {
            l.length = static_cast<std::uint16_t>(l.length + extension);
            l.text[l.length] = 0;
        }
    }
    std::memcpy(&l.text[l.cursorIndex], characters, n);
    l.redrawFrom = l.cursorIndex;
    l.screenIndex = l.cursorIndex;
    l.cursorIndex = static_cast<std::uint16_t>(l.cursorIndex + n);
    redraw();
}

void LineEditor::redraw() {
    if (!echo_) return;
    AnswerLine& l = line_;
    // From the cell of screenIndex back to redrawFrom, the line from there on,
    // blanks over what a shorter line left behind, then back to the cursor.
    for (std::uint16_t at = l.screenIndex; at > l.redrawFrom; --at) console_.stepCursorBack();
    for (std::uint16_t at = l.redrawFrom; at < l.length; ++at) console_.writeChar(l.text[at]);
    if (l.oldLength > l.length) {
        const int blanks = l.oldLength - l.length;
        for (int i = 0; i < blanks; ++i) console_.writeChar(' ');
        for (int i = 0; i < blanks; ++i) console_.stepCursorBack();
    }
    for (std::uint16_t at = l.length; at > l.cursorIndex; --at) console_.stepCursorBack();
    if (l.cursorIndex == l.length) moveOffPendingWrap();
    l.oldLength = l.length;
}

void LineEditor::moveForwardTo(std::uint16_t index) {
    if (echo_)
        for (std::uint16_t at = line_.cursorIndex; at < index; ++at)
            console_.writeChar(line_.text[at]);
    line_.cursorIndex = index;
    moveOffPendingWrap();
}

void LineEditor::moveBackTo(std::uint16_t index) {
    if (echo_)
        for (std::uint16_t at = line_.cursorIndex; at > index; --at) console_.stepCursorBack();
    line_.cursorIndex = index;
}

void LineEditor::moveOffPendingWrap() {
    if (!echo_) return;
    const ConsoleState& state = console_.state();
    if (state.cursorColumn <= state.columns) return;
    // The character under the cursor (a blank at the end of the line) is written
    // again on the next row, which scrolls into view if needed, and the cursor
    // steps back onto it.
    const std::uint8_t under =
        line_.cursorIndex < line_.length ? line_.text[line_.cursorIndex] : ' ';
    console_.writeChar(under);
    console_.stepCursorBack();
}

void LineEditor::moveToEndForRunEnd() {
    moveForwardTo(line_.length);
    if (!echo_) return;
    // What the end of the run shows next ("*Break*", the report) is written at
    // the display's cursor record, and stepping back does not move the record:
    // after moving off the pending wrap it would stand one cell to the right of
    // the cursor, behind the blank written there. Put it on the cursor, right
    // after the text.
    console_.recordCursor();
}

void LineEditor::endLine() {
    const ConsoleState& state = console_.state();
    if (state.outputRedirected && !state.answersEchoed) {
        console_.writeRedirected(
            std::string_view(reinterpret_cast<const char*>(line_.text.data()), line_.length));
    }
    if (echo_) {
        // The answer's line end starts below the answer's last row, also when
        // Enter was pressed with the cursor on an earlier row.
        const std::uint8_t enterRow = state.cursorRow;
        const std::uint8_t enterColumn = state.cursorColumn;
        const unsigned long scrollsBefore = console_.scrollCount();
        moveForwardTo(line_.length);
        const auto scrolled = static_cast<int>(console_.scrollCount() - scrollsBefore);
        const int enterRowNow = enterRow - scrolled;
        const bool wrappedOff = line_.length > 0 && state.cursorColumn == 1;
        const int lastRow = wrappedOff ? state.cursorRow - 1 : state.cursorRow;
        if (enterRowNow >= lastRow) {
            console_.placeCursor(static_cast<std::uint8_t>(std::max(enterRowNow, 1)), enterColumn);
        } else {
            console_.placeCursor(static_cast<std::uint8_t>(lastRow), state.columns);
        }
    }
    line_.done = true;
}

void LineEditor::interrupt(int signal) { breakRun(signal); }

}  // namespace

EditorKey translateKey(std::uint8_t character, std::uint8_t scanCode) {
    if (character == 0 && scanCode == 0) return editing(code::interrupt);  // Ctrl+Break
    // The enhanced keyboard reports its separate cursor keys with 224 (and some
    // keys with 240): such a key counts by its scan code alone. Without a scan
    // code the key has nothing to look up and is ignored.
    if (character == 0 || character == 224 || character == 240)
        return scanCode == 0 ? kIgnored : extendedKey(scanCode);
    if (character < 32) return kControlCharacters[character];
    if (character == 253) return kIgnored;
    return typed(character);
}

EditorKey translateInputByte(std::uint8_t byte) { return inputByteKey(byte); }

std::string editLine(Console& console) { return LineEditor(console).run(); }

}  // namespace velmor
