// The terminal key decoder under arbitrary bytes and waits. Properties:
//  - no key is ever the empty key (it would read as Ctrl+Break), and one byte or
//    one wait gives at most two keys, so nothing piles up;
//  - a printable byte between keys is exactly its own key; inside a sequence or
//    a string it is never a typed character, except as the final of a keypad key;
//  - a wait gives only Esc keys, settles a pending lone ESC and changes nothing
//    else: whatever else has started goes on waiting; the end of the input
//    settles everything and gives only Esc keys;
//  - the body of ESC [ (parameter and intermediate bytes), however long, from
//    whatever state it starts and with waits anywhere in it, gives no key at
//    all; its final gives at most one, with no character;
//  - a string (OSC here) of any printable or UTF-8 bytes, with waits anywhere
//    in it, gives no key and no report, and its terminator (ST or BEL) leaves
//    the decoder at rest;
//  - a key's sequence split by a wait anywhere but right after a lone ESC gives
//    the same key as the sequence in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "PropertyCheck.h"
#include "terminal/KeyDecoder.h"

using velmor::KeyDecoder;
using velmor::PcKey;

namespace {

constexpr PcKey kEsc{27, 1};

bool printable(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// The character of a keypad key in application mode, by the final of its SS3
// sequence; 0 for a byte that is no such final.
std::uint8_t keypadCharacter(std::uint8_t final) {
    switch (final) {
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return final >= 'p' && final <= 'y' ? static_cast<std::uint8_t>('0' + final - 'p') : 0;
    }
}

std::vector<PcKey> drain(KeyDecoder& decoder) {
    std::vector<PcKey> keys;
    while (const auto key = decoder.next()) keys.push_back(*key);
    CHECK(!decoder.hasKey());
    return keys;
}

void drainReports(KeyDecoder& decoder) {
    while (decoder.nextReport()) {
    }
}

// Feeds one byte. inCharacter tells whether the decoder is inside a UTF-8
// character: only a byte from 0x80 up can leave it waiting there.
void feedOne(KeyDecoder& decoder, std::uint8_t byte, bool& inCharacter) {
    const bool between = !decoder.waitingForMore();
    const bool cutsCharacter = inCharacter && (byte < 0x80 || byte > 0xBF);
    decoder.feed(byte);
    inCharacter = decoder.waitingForMore() && !decoder.stringPending() && byte >= 0x80;
    const std::vector<PcKey> keys = drain(decoder);
    drainReports(decoder);
    CHECK(keys.size() <= 2);
    for (const PcKey& key : keys) CHECK(!(key.character == 0 && key.scanCode == 0));
    if ((between || cutsCharacter) && printable(byte)) {
        // Between keys, or right after a character cut short (which is dropped).
        CHECK(keys.size() == 1);
        CHECK(keys[0].character == byte);
        CHECK(!decoder.waitingForMore());
        return;
    }
    for (const PcKey& key : keys) {
        if (!printable(key.character)) continue;
        // Inside a sequence: Alt+Space is a blank, a keypad final its character.
        const bool altSpace = byte == ' ' && key == PcKey{' ', 57};
        const bool keypad = !between && keypadCharacter(byte) == key.character;
        CHECK(altSpace || keypad);
    }
}

void waitPassed(KeyDecoder& decoder, bool& inCharacter) {
    const bool escape = decoder.escapePending();
    const bool waiting = decoder.waitingForMore();
    decoder.timeout();
    CHECK(decoder.waitingForMore() == (waiting && !escape));
    if (escape) inCharacter = false;
    const std::vector<PcKey> keys = drain(decoder);
    CHECK(keys.size() <= 2);
    CHECK(escape || keys.empty());
    // A lone ESC is Esc; a lone string introducer (Alt+Shift+P and the like) the key
    // with no meaning, after an Esc for an ESC before it.
    for (const PcKey& key : keys) CHECK(key == kEsc || key == velmor::kNoMeaningKey);
}

std::vector<PcKey> keysOf(std::string_view bytes, std::size_t pauseAfter) {
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        decoder.feed(static_cast<std::uint8_t>(bytes[i]));
        // Right after a lone ESC the wait is what tells Esc from a sequence.
        if (i + 1 == pauseAfter && !decoder.escapePending()) decoder.timeout();
    }
    CHECK(!decoder.waitingForMore());
    for (const PcKey& key : drain(decoder)) keys.push_back(key);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // data[0] is the wait marker: the marker twice is the marker byte itself,
    // the marker before any other byte is a wait.
    const std::uint8_t marker = data[0];
    const std::uint8_t bodyLength = data[1];
    const std::uint8_t finalChoice = data[2];

    KeyDecoder decoder;
    bool inCharacter = false;
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == marker) {
            if (i + 1 < size && data[i + 1] == marker) {
                ++i;
            } else {
                waitPassed(decoder, inCharacter);
                continue;
            }
        }
        feedOne(decoder, data[i], inCharacter);
    }

    // A CSI from the state the stream left: first its ESC, whose keys belong to
    // what came before, then '[' and the body, with a wait after every byte
    // whose data byte is the marker.
    decoder.feed(0x1B);
    drain(decoder);
    decoder.feed('[');
    CHECK(decoder.waitingForMore());
    CHECK(drain(decoder).empty());
    const std::size_t length = bodyLength % 48;
    for (std::size_t i = 0; i < length; ++i) {
        // Parameter and intermediate bytes 0x20-0x3F; '$' after digits is an
        // rxvt final, so it stands for a digit here.
        const std::uint8_t source =
            size > 3 ? data[3 + i % (size - 3)] : static_cast<std::uint8_t>(i);
        auto byte = static_cast<std::uint8_t>(0x20 + source % 0x20);
        if (byte == '$') byte = '5';
        decoder.feed(byte);
        if (source == marker) decoder.timeout();
        CHECK(decoder.waitingForMore());
        CHECK(drain(decoder).empty());
    }
    decoder.timeout();
    CHECK(decoder.waitingForMore());
    CHECK(drain(decoder).empty());
    if (finalChoice < 0xC0) {
        auto final = static_cast<std::uint8_t>(0x40 + finalChoice % 0x3F);
        // Right after ESC [, a second '[' starts the Linux console's F1-F5.
        if (final == '[' && length == 0) final = 'A';
        decoder.feed(final);
        const std::vector<PcKey> keys = drain(decoder);
        CHECK(keys.size() <= 1);
        // An extended key, or Enter as a terminal that tells Ctrl+Enter apart
        // reports it (CSI 13 ; m u, CSI 27 ; m ; 13 ~): Enter's scan code 28
        // with CR, or LF for Ctrl+Enter.
        for (const PcKey& key : keys)
            CHECK((key.character == 0 && key.scanCode != 0) ||
                  (key.scanCode == 28 && (key.character == '\r' || key.character == '\n')));
        if (length > KeyDecoder::kMaxSequenceLength) CHECK(keys.empty());
        CHECK(!decoder.waitingForMore());
    } else {
        decoder.endOfInput();
        CHECK(drain(decoder).empty());
    }
    drainReports(decoder);

    // An SS3 body with no final waits through a wait and ends as nothing.
    decoder.feed(0x1B);
    decoder.feed('O');
    for (std::size_t i = 0; i < length; ++i)
        decoder.feed(static_cast<std::uint8_t>(0x30 + i % 0x10));
    CHECK(drain(decoder).empty());
    decoder.timeout();
    CHECK(decoder.waitingForMore());
    decoder.endOfInput();
    CHECK(!decoder.waitingForMore());
    CHECK(drain(decoder).empty());

    // An OSC of the input's bytes, made printable or UTF-8, with waits in it.
    decoder.feed(0x1B);
    decoder.feed(']');
    for (std::size_t i = 3; i < size; ++i) {
        std::uint8_t byte = data[i];
        if (byte < 0x20) byte = static_cast<std::uint8_t>(byte | 0x40);
        if (byte == 0x7F) byte = '?';
        decoder.feed(byte);
        if (data[i] == marker) decoder.timeout();
        CHECK(decoder.stringPending());
        CHECK(drain(decoder).empty());
        CHECK(!decoder.nextReport());
    }
    if (finalChoice & 1) {
        decoder.feed(0x07);
    } else {
        decoder.feed(0x1B);
        decoder.feed('\\');
    }
    CHECK(!decoder.waitingForMore());
    CHECK(drain(decoder).empty());
    CHECK(!decoder.nextReport());

    // A key's sequence with a wait after any of its bytes but its ESC.
    static constexpr std::string_view kSequences[] = {
        "\x1b[1;5D",
        "\x1b[A",
        "\x1bOP",
        "\x1b[23$",
        "\x1b[[E",
        "\x1b[15;2~",
        "\x1bO1;2Q",
        "\x1b\x1b[A",
        "\x1b[?1;2c\x1b[B",
        "\x1b]0;t\x07"
        "a",
        "\xe2\x89\xa1",
    };
    const std::string_view sequence = kSequences[finalChoice % std::size(kSequences)];
    const std::size_t pauseAfter = 1 + bodyLength % sequence.size();
    CHECK(keysOf(sequence, pauseAfter) == keysOf(sequence, 0));

    // Fed without taking keys, the queue grows by at most two keys a byte.
    for (std::size_t i = 3; i < size; ++i) decoder.feed(data[i]);
    std::size_t queued = 0;
    while (decoder.next()) ++queued;
    CHECK(queued <= 2 * (size - 3));
    decoder.endOfInput();
    CHECK(!decoder.waitingForMore());
    decoder.reset();
    CHECK(!decoder.hasKey() && !decoder.waitingForMore() && !decoder.nextReport());
    return 0;
}
