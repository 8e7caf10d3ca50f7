#pragma once
// Terminal input bytes to PC keys (character code, scan code).
//
// Pure: bytes go in through feed(), decoded keys come out of next(), and timeout() tells
// the decoder that the short wait after a lone ESC has passed. It does no I/O and reads
// no clock; the caller (TerminalKeyboard) does the waiting.
//
// What it understands:
//   plain bytes      CR and LF Enter, DEL and BS Backspace, HT Tab, NUL Ctrl+2,
//                    the other control bytes as Ctrl+letter, printable ASCII with the scan
//                    code of its key on a US layout
//   UTF-8            a character with a code page 437 code arrives as (that code, 0); see
//                    kNoMeaningKey for the glyphs of the control codes
//   ESC alone        Esc (27, 1), once timeout() says nothing followed
//   ESC + key        Alt with that key (letters, digits, - and = give the PC Alt scan codes)
//   CSI and SS3      cursor keys, Home, End, Ins, Del, PgUp, PgDn, F1-F12, Shift+Tab and
//                    keypad keys, in the xterm, tmux, Linux console and rxvt forms, with the
//                    modifier parameter (CSI 1;m X, CSI n;m ~, SS3 m X, SS3 1;m X) and the
//                    rxvt modifier finals $ (Shift), ^ (Ctrl), @ (Ctrl+Shift); st's editing
//                    functions for its editing keys in the keypad's normal mode (CSI 4 h Ins,
//                    CSI P Del, and their Shift and Ctrl forms CSI 4 l, CSI 2 K, CSI L, CSI M);
//                    Enter reported with its modifiers (CSI 13;m u, CSI 27;m;13 ~), where a
//                    terminal tells Ctrl+Enter apart from Enter
//   the terminal's   every key string that the terminal's terminfo entry names (given to the
//   own strings      constructor) is that key, before any reading of the forms above; a
//                    string that does not end where a sequence of those forms ends is never
//                    met
//   strings          OSC (ESC ]), DCS (ESC P), APC (ESC _), PM (ESC ^) and SOS (ESC X):
//                    what a terminal sends in answer to a question (a colour, a mode), never
//                    a key. Each is consumed up to its terminator, ST (ESC \) or BEL, and
//                    ignored, as a terminal ignores the strings it does not know; but an
//                    introducer (ESC P, ESC ], ESC _, ESC ^, ESC X) with nothing after it
//                    within the short wait was a key (Alt+Shift+P and the like), the key with
//                    no meaning, and what is typed next is typed. Two
//                    answers are reported (nextReport): the cursor style (DECRQSS for SP q)
//                    and the device attributes (CSI ? ... c), which the keyboard asks for
//                    after the style, so that their arrival settles the question.
//
// Waiting: a lone ESC is the Esc key once a short wait has passed with nothing after it
// (timeout()), and a lone string introducer the key with no meaning. A sequence that has started
// (ESC then [, O or a string introducer), and a UTF-8 character that has started, are waited for to
// their end, however long: a slow link or a loaded machine may deliver the rest much later, and it
// must still make the key (or the ignored string), never text. Nothing is held hostage by this: a
// byte that cannot continue what has started ends it (see below), so the next key the user types
// always gets through.
//
// Keys that leave no trace: an unknown or broken sequence is dropped whole (none of its
// bytes become text), and so is invalid UTF-8. CAN and SUB inside a sequence or string
// cancel it; ESC inside one drops it and starts a new one (ESC \ ends a string); any other
// control byte, or a byte from 0x80 up in a sequence, drops it and is then decoded on its
// own. No terminal puts a control byte other than BEL into an answer, so Enter, Backspace,
// Tab and the Ctrl keys typed after an Alt key that happens to start a string (Alt+Shift+P
// is ESC P) still act. A sequence longer than kMaxSequenceLength is dropped up to and
// including its final byte; a string of any length is consumed to its terminator.
//
// The decoder never produces kCtrlBreak: that key stands for an interruption, which only the
// keyboard itself reports.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "terminal/Terminfo.h"

namespace velmor {

// The key with no meaning: what a character arrives as when code page 437 cannot show it
// (a CJK character, an emoji, a C1 control), or when it is combined with Alt. Its scan code
// is that of Ctrl+PgUp, an extended key the line editor answers with a beep and nothing
// else, so such a character is refused audibly instead of vanishing or being mistaken for
// another character.
//
// The same key stands for a UTF-8 character whose code page 437 code is an editing code
// (the glyphs of the control codes that edit, such as the note of code 13, Enter, or the
// section sign of code 21, Esc's erase): a printable character typed or pasted must never
// act as an editing key (end the line, erase it). A glyph whose code is a typed character
// (the smiley of 1, the diamond of 4, the sun of 15, the arrow of 26, ...: the codes that
// Ctrl+A, D, O, Z store) arrives as that code and is typed, as those keys type it. The glyph
// of 127 is not a control code and arrives as (127, 0).
inline constexpr PcKey kNoMeaningKey{0, 132};

// What the terminal said about itself, in an answer that no key sends.
struct TerminalReport {
    enum class Kind : std::uint8_t {
        // DECRQSS answered for the cursor style (DCS 1 $ r Ps SP q ST): value is Ps, the
        // DECSCUSR parameter of the style the terminal shows.
        cursorStyle,
        // The primary device attributes (CSI ? ... c). Every terminal that takes part in
        // the conversation sends them, and in order: once they are there, every answer
        // asked for before them has come or never will.
        deviceAttributes,
    };
    Kind kind;
    int value = 0;
    friend bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

class KeyDecoder {
public:
    // The longest CSI or SS3 body (parameters and intermediates) that is still decoded, and
    // the longest string that is still read as a report (longer ones are consumed unread).
    static constexpr std::size_t kMaxSequenceLength = 32;

    // terminalKeys: the key strings of the terminal's terminfo entry.
    explicit KeyDecoder(std::span<const KeyString> terminalKeys = {});

    void feed(std::uint8_t byte);
    void feed(std::span<const std::uint8_t> bytes);

    // The oldest decoded key not yet taken, or nothing.
    std::optional<PcKey> next();
    bool hasKey() const { return !keys_.empty(); }
    // Whether the key is among the decoded keys not yet taken.
    bool holds(PcKey key) const;

    // The oldest report not yet taken, or nothing.
    std::optional<TerminalReport> nextReport();

    // Whether anything is pending: a lone ESC, a sequence, a string or a UTF-8 character
    // that has started.
    bool waitingForMore() const { return state_ != State::ground; }
    // Whether what is pending is a lone ESC (or ESC ESC) or a lone string introducer: the
    // caller waits a short time for more bytes, then calls timeout(). Anything else pending
    // is waited for without limit.
    bool escapePending() const { return state_ == State::escape || state_ == State::introducer; }
    // Whether what is pending is a string (OSC, DCS, APC, PM, SOS) not yet terminated.
    bool stringPending() const { return state_ == State::string || state_ == State::stringEscape; }
    // The continuation bytes still due of a UTF-8 character that has started (0 when none
    // has): they belong to the one key, so they may be read together.
    int utf8BytesDue() const { return state_ == State::utf8 ? continuationsDue_ : 0; }

    // The short wait after a lone ESC passed with nothing more: it becomes Esc, and ESC ESC
    // two Escs; a lone string introducer the key with no meaning. Whatever else has started
    // goes on waiting for its end.
    void timeout();
    // The input has ended (the terminal is gone): a lone ESC becomes Esc (and a lone
    // introducer the key with no meaning), as after the short wait; any other
    // sequence, string or character cut short is dropped whole.
    void endOfInput();

    // Forgets the decoded keys not yet taken, but not the reports, nor the place in a
    // sequence or string that has started: its rest, arriving later, must not become keys.
    void dropKeys() { keys_.clear(); }
    // Forgets the pending bytes, every decoded key and every report not yet taken.
    void reset();

private:
    enum class State : std::uint8_t {
        ground,         // between keys
        escape,         // after ESC (or ESC ESC when alt_ is set)
        csi,            // after ESC [, collecting parameters and intermediates
        linuxFunction,  // after ESC [ [, the Linux console's F1-F5
        ss3,            // after ESC O, collecting modifier parameters
        introducer,     // after ESC P, ESC ], ESC _, ESC ^ or ESC X: a string, or a key
        utf8,           // inside a multi-byte UTF-8 character
        string,         // inside an OSC, DCS, APC, PM or SOS string
        stringEscape,   // an ESC inside a string: ST if a backslash follows
    };
    enum class StringKind : std::uint8_t { dcs, other };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void csi(std::uint8_t byte);
    void linuxFunction(std::uint8_t byte);
    void ss3(std::uint8_t byte);
    void introducer(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void string(std::uint8_t byte);
    void stringEscape(std::uint8_t byte);

    // Handles a byte that may not appear inside a sequence; returns false for any other.
    bool breaksSequence(std::uint8_t byte);
    void collect(std::uint8_t byte);
    void startUtf8(std::uint8_t lead);
    void finishCsi(std::uint8_t final);
    void finishSs3(std::uint8_t final);
    void startString(StringKind kind);
    void finishString();
    void push(PcKey key);
    void pushAlt(std::uint8_t byte);
    void toGround();
    void startEscape();
    // The terminal's own key string that the sequence just ended is, pushed with the
    // modifiers; false when the sequence is none of them.
    bool pushTerminalKey(std::uint8_t modifiers);
    // The same, and the decoder between keys again when it was one.
    bool endAsTerminalKey(std::uint8_t modifiers);

    // A key string of the terminal's entry: its bytes after the ESC, and the key.
    struct TerminalKey {
        std::string afterEscape;
        std::uint8_t key;  // the decoder's own number of the key
    };
    std::vector<TerminalKey> terminalKeys_;

    State state_ = State::ground;
    // An ESC came before the sequence or character now being decoded: it gets Alt. In the
    // Escape state it means two ESCs have arrived.
    bool alt_ = false;
    // The CSI or SS3 body collected so far; overflow_ once it outgrew the buffer.
    std::uint8_t body_[kMaxSequenceLength] = {};
    std::size_t bodyLength_ = 0;
    bool overflow_ = false;
    // The bytes of the escape sequence after its ESC, as they came (CSI, SS3, the Linux
    // console's keys and ESC with one byte), for the terminal's own key strings.
    std::uint8_t sequence_[kMaxSequenceLength + 2] = {};
    std::size_t sequenceLength_ = 0;
    StringKind stringKind_ = StringKind::other;
    // The UTF-8 character being assembled: its bits so far, the continuation bytes still
    // due and the range the next one must lie in (which rules out overlong forms,
    // surrogates and code points above U+10FFFF).
    char32_t codePoint_ = 0;
    int continuationsDue_ = 0;
    std::uint8_t nextLowest_ = 0x80;
    std::uint8_t nextHighest_ = 0xBF;

    std::deque<PcKey> keys_;
    std::deque<TerminalReport> reports_;
};

}  // namespace velmor
