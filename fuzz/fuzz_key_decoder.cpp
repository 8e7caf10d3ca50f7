// The terminal key decoder under arbitrary bytes and waits. Properties:
//  - no key is ever the empty key (it would read as Ctrl+Break), and one byte or
//    one wait gives at most two keys, so nothing piles up;
//  - a printable byte between keys is exactly its own key; inside a sequence it
//    is never a typed character, except as the final of a keypad key;
//  - a wait gives only Esc, Alt+[ or Alt+O, and settles every pending byte;
//  - the body of ESC [ (parameter and intermediate bytes), however long and from
//    whatever state it starts, gives no key at all; its final gives at most one,
//    with no character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PropertyCheck.h"
#include "terminal/KeyDecoder.h"

using velmor::KeyDecoder;
using velmor::PcKey;

namespace {

constexpr PcKey kEsc{27, 1};
constexpr PcKey kAltBracket{0, 26};
constexpr PcKey kAltO{0, 24};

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

// Feeds one byte. inCharacter tells whether the decoder is inside a UTF-8
// character: only a byte from 0x80 up can leave it waiting there.
void feedOne(KeyDecoder& decoder, std::uint8_t byte, bool& inCharacter) {
    const bool between = !decoder.waitingForMore();
    const bool cutsCharacter = inCharacter && (byte < 0x80 || byte > 0xBF);
    decoder.feed(byte);
    inCharacter = decoder.waitingForMore() && byte >= 0x80;
    const std::vector<PcKey> keys = drain(decoder);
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
    decoder.timeout();
    inCharacter = false;
    CHECK(!decoder.waitingForMore());
    const std::vector<PcKey> keys = drain(decoder);
    CHECK(keys.size() <= 2);
    for (const PcKey& key : keys) CHECK(key == kEsc || key == kAltBracket || key == kAltO);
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
    // what came before, then '[' and the body.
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
        CHECK(decoder.waitingForMore());
        CHECK(drain(decoder).empty());
    }
    if (finalChoice < 0xC0) {
        auto final = static_cast<std::uint8_t>(0x40 + finalChoice % 0x3F);
        // Right after ESC [, a second '[' starts the Linux console's F1-F5.
        if (final == '[' && length == 0) final = 'A';
        decoder.feed(final);
        const std::vector<PcKey> keys = drain(decoder);
        CHECK(keys.size() <= 1);
        for (const PcKey& key : keys) CHECK(key.character == 0 && key.scanCode != 0);
        if (length > KeyDecoder::kMaxSequenceLength) CHECK(keys.empty());
        CHECK(!decoder.waitingForMore());
    } else {
        decoder.timeout();
        const std::vector<PcKey> keys = drain(decoder);
        if (length > 0) {
            CHECK(keys.empty());
        } else {
            // ESC [ alone is Alt+[ (after an Esc when ESC ESC [ came).
            CHECK(!keys.empty() && keys.size() <= 2 && keys.back() == kAltBracket);
        }
    }

    // An SS3 body with no final settles into nothing.
    decoder.feed(0x1B);
    decoder.feed('O');
    for (std::size_t i = 0; i < length; ++i)
        decoder.feed(static_cast<std::uint8_t>(0x30 + i % 0x10));
    CHECK(drain(decoder).empty());
    decoder.timeout();
    const std::vector<PcKey> keys = drain(decoder);
    if (length > 0)
        CHECK(keys.empty());
    else
        CHECK(keys.size() == 1 && keys[0] == kAltO);

    // Fed without taking keys, the queue grows by at most two keys a byte.
    for (std::size_t i = 3; i < size; ++i) decoder.feed(data[i]);
    std::size_t queued = 0;
    while (decoder.next()) ++queued;
    CHECK(queued <= 2 * (size - 3));
    decoder.reset();
    CHECK(!decoder.hasKey() && !decoder.waitingForMore());
    return 0;
}
