#pragma once
// Terminal input bytes to PC keys (character code, scan code).
//
// Pure: bytes go in through feed(), decoded keys come out of next(), and timeout() tells
// the decoder that the short wait after the last byte has passed. It does no I/O and reads
// no clock; the caller (TerminalKeyboard) does the waiting.
//
// What it understands:
//   plain bytes      CR Enter, LF Ctrl+Enter, DEL and BS Backspace, HT Tab, NUL Ctrl+2,
//                    the other control bytes as Ctrl+letter, printable ASCII with the scan
//                    code of its key on a US layout
//   UTF-8            a character with a code page 437 code arrives as (that code, 0)
//   ESC alone        Esc (27, 1), once timeout() says nothing followed
//   ESC + key        Alt with that key (letters, digits, - and = give the PC Alt scan codes)
//   CSI and SS3      cursor keys, Home, End, Ins, Del, PgUp, PgDn, F1-F12, Shift+Tab and
//                    keypad keys, in the xterm, tmux, Linux console and rxvt forms, with the
//                    modifier parameter (CSI 1;m X, CSI n;m ~, SS3 m X, SS3 1;m X) and the
//                    rxvt modifier finals $ (Shift), ^ (Ctrl), @ (Ctrl+Shift)
//
// Keys that leave no trace: an unknown or broken sequence is dropped whole (none of its
// bytes become text), and so is invalid UTF-8. CAN and SUB inside a sequence cancel it; ESC
// inside a sequence drops it and starts a new one; any other control byte, or a byte from
// 0x80 up, drops the sequence and is then decoded on its own. A sequence longer than
// kMaxSequenceLength is dropped up to and including its final byte.
//
// The decoder never produces kCtrlBreak: that key stands for an interruption, which only the
// keyboard itself reports.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/Keyboard.h"

namespace velmor {

// The key with no meaning: what a character arrives as when code page 437 cannot show it
// (a CJK character, an emoji, a C1 control), or when it is combined with Alt. Its scan code
// is that of Ctrl+PgUp, an extended key the line editor answers with a beep and nothing
// else, so such a character is refused audibly instead of vanishing or being mistaken for
// another character.
//
// The same key stands for a UTF-8 character whose code page 437 code is a control code
// (the glyphs of 1 to 31, such as the note of code 13 or the section sign of code 21): a
// printable character typed or pasted must never act as an editing key (end the line,
// erase it). The glyph of 127 is not a control code and arrives as (127, 0).
inline constexpr PcKey kNoMeaningKey{0, 132};

class KeyDecoder {
public:
    // The longest CSI or SS3 body (parameters and intermediates) that is still decoded.
    static constexpr std::size_t kMaxSequenceLength = 32;

    void feed(std::uint8_t byte);
    void feed(std::span<const std::uint8_t> bytes);

    // The oldest decoded key not yet taken, or nothing.
    std::optional<PcKey> next();
    bool hasKey() const { return !keys_.empty(); }

    // Whether a lone ESC, the start of a sequence or part of a UTF-8 character is pending:
    // the caller should wait a short time for more bytes, then call timeout().
    bool waitingForMore() const { return state_ != State::ground; }

    // The wait after the last byte passed with nothing more. A lone ESC becomes Esc; ESC ESC
    // becomes two Escs; ESC [ and ESC O with nothing after them are Alt+[ and Alt+O; any
    // other incomplete sequence or character is dropped whole.
    void timeout();

    // Forgets the pending bytes and every decoded key not yet taken.
    void reset();

private:
    enum class State : std::uint8_t {
        ground,         // between keys
        escape,         // after ESC (or ESC ESC when alt_ is set)
        csi,            // after ESC [, collecting parameters and intermediates
        linuxFunction,  // after ESC [ [, the Linux console's F1-F5
        ss3,            // after ESC O, collecting modifier parameters
        utf8,           // inside a multi-byte UTF-8 character
    };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void csi(std::uint8_t byte);
    void linuxFunction(std::uint8_t byte);
    void ss3(std::uint8_t byte);
    void utf8(std::uint8_t byte);

    // Handles a byte that may not appear inside a sequence; returns false for any other.
    bool breaksSequence(std::uint8_t byte);
    void collect(std::uint8_t byte);
    void startUtf8(std::uint8_t lead);
    void finishCsi(std::uint8_t final);
    void finishSs3(std::uint8_t final);
    void push(PcKey key);
    void pushAlt(std::uint8_t byte);
    void toGround();

    State state_ = State::ground;
    // An ESC came before the sequence or character now being decoded: it gets Alt. In the
    // Escape state it means two ESCs have arrived.
    bool alt_ = false;
    // The CSI or SS3 body collected so far; overflow_ once it outgrew the buffer.
    std::uint8_t body_[kMaxSequenceLength] = {};
    std::size_t bodyLength_ = 0;
    bool overflow_ = false;
    // The UTF-8 character being assembled: its bits so far, the continuation bytes still
    // due and the range the next one must lie in (which rules out overlong forms,
    // surrogates and code points above U+10FFFF).
    char32_t codePoint_ = 0;
    int continuationsDue_ = 0;
    std::uint8_t nextLowest_ = 0x80;
    std::uint8_t nextHighest_ = 0xBF;

    std::deque<PcKey> keys_;
};

}  // namespace velmor
