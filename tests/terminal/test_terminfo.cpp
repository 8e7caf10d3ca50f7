// The compiled terminfo entries of the terminals VELMOR is used on, as the system's own
// database holds them: each one is read as infocmp reads it, and every key string it names
// decodes as its key.
#include "terminal/Terminfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/KeyDecoder.h"

namespace velmor {
namespace {

// The compiled entry of a terminal in the system's database, or nothing.
std::optional<std::vector<std::uint8_t>> compiledEntry(const std::string& name) {
    // The folders are tried in order and the first file that opens wins. Entries lie in a
    // subfolder named after their first letter, as in /usr/share/terminfo/x/xterm-256color.
    for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::ifstream file(std::string(folder) + "/" + name.substr(0, 1) + "/" + name,
                           std::ios::binary);
        if (!file) continue;
        // istreambuf_iterator hands over the raw bytes; istream_iterator would skip those that
        // look like white space and shift all offsets after them. The empty braces are the
        // end-of-stream iterator.
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
    return std::nullopt;
}

// infocmp's notation for a string capability, as bytes.
std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A caret pairs with the next character, whose low five bits are the control code: ^M is
        // 0x4d & 0x1f = 0x0d. ^? needs its own case, since the mask would make 0x1f of it, not
        // 0x7f. A caret at the very end is copied as it is.
        if (c == '^' && i + 1 < text.size()) {
            const char next = text[++i];
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
            case 'E':
            case 'e': bytes += '\x1b'; break;
            case 'r': bytes += '\r'; break;
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case 's': bytes += ' '; break;
            case '0':
                // At this point i is on the '0', so the two digits after it are read: \033 gives 3
                // * 8 + 3 = 27, the escape byte.
                if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
                    bytes += static_cast<char>((text[i + 1] - '0') * 8 + (text[i + 2] - '0'));
                    i += 2;
                } else {
                    // A lone \0 stands for byte 0x80, because a NUL would end the string in the
                    // compiled table.
                    bytes += '\x80';
                }
                break;
            default:
                // Three octal digits with a leading 1 to 7: \177 gives 64 + 56 + 7 = 127. Stepping
                // i by two leaves it on the last digit, and the loop's own step then moves past
                // it.
                if (next >= '1' && next <= '7' && i + 2 < text.size()) {
                    bytes += static_cast<char>((next - '0') * 64 + (text[i + 1] - '0') * 8 +
                                               (text[i + 2] - '0'));
                    i += 2;
                } else {
                    bytes += next;  // \\ \, \^ \:
                }
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The string capabilities that infocmp lists for a terminal, or nothing without infocmp.
std::optional<std::map<std::string, std::string>> infocmpStrings(const std::string& name) {
    // -1 puts each capability on a line of its own, which the loop below relies on, and -x adds
    // the user-defined ones.
    const std::string command = "infocmp -x -1 " + name + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A missing infocmp doesn't show here, since popen only starts a shell; it shows in the exit
    // status that pclose returns.
    if (pipe == nullptr) return std::nullopt;
    std::map<std::string, std::string> strings;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        // Capability lines are indented with a tab; the comment line and the line of names are
        // not.
        if (line.empty() || line[0] != '\t') continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == ',')) line.pop_back();
        // The first '=' is the one that splits, as the value may hold others. Booleans and numbers
        // such as cols#80 have none and are passed over.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // For a tab followed by kf1=\EOP, equals is 4, so three characters from index 1 give
        // "kf1", and the rest becomes the bytes ESC O P.
        strings[line.substr(1, equals - 1)] = unescape(line.substr(equals + 1));
    }
    const int status = ::pclose(pipe);
    if (status != 0 || strings.empty()) return std::nullopt;
    return strings;
}

// The key each capability is.
PcKey keyOf(TerminfoKey capability) {
    // There is no default case, so a compiler that warns about unhandled enumerators points to a
    // capability added without its key.
    switch (capability) {
    case TerminfoKey::kich1: return {0, 82};
    case TerminfoKey::kdch1: return {0, 83};
    case TerminfoKey::khome: return {0, 71};
    case TerminfoKey::kend: return {0, 79};
    case TerminfoKey::kpp: return {0, 73};
    case TerminfoKey::knp: return {0, 81};
    case TerminfoKey::kcuu1: return {0, 72};
    case TerminfoKey::kcud1: return {0, 80};
    case TerminfoKey::kcub1: return {0, 75};
    case TerminfoKey::kcuf1: return {0, 77};
    case TerminfoKey::kf1: return {0, 59};
    case TerminfoKey::kf2: return {0, 60};
    case TerminfoKey::kf3: return {0, 61};
    case TerminfoKey::kf4: return {0, 62};
    case TerminfoKey::kf5: return {0, 63};
    case TerminfoKey::kf6: return {0, 64};
    case TerminfoKey::kf7: return {0, 65};
    case TerminfoKey::kf8: return {0, 66};
    case TerminfoKey::kf9: return {0, 67};
    case TerminfoKey::kf10: return {0, 68};
    // The run of kf1 to kf10, 59 to 68, does not go on here, so the second number can't be worked
    // out from the key's number.
    case TerminfoKey::kf11: return {0, 133};
    case TerminfoKey::kf12: return {0, 134};
    case TerminfoKey::kent: return {13, 28};
    case TerminfoKey::kbs: return {8, 14};
    case TerminfoKey::kcbt: return {0, 15};
    // The keypad corners give the same keys as the named capabilities: ka1 as khome, ka3 as kpp,
    // kc1 as kend and kc3 as knp.
    case TerminfoKey::ka1: return {0, 71};
    case TerminfoKey::ka3: return {0, 73};
    case TerminfoKey::kb2: return {0, 76};
    case TerminfoKey::kc1: return {0, 79};
    case TerminfoKey::kc3: return {0, 81};
    }
    return {};
}

// Both tests walk this list. A name serves as the file name, as infocmp's argument and as the
// first name expected in the entry, so an alias would fail the comparison.
const char* const kTerminals[] = {
    "xterm-256color", "rxvt-unicode-256color", "st-256color",   "vte-256color", "xterm-kitty",
    "alacritty",      "screen-256color",       "tmux-256color", "linux",
};

TEST(TerminfoEntries, ReadAsInfocmpReadsThem) {
    int read = 0;
    for (const char* name : kTerminals) {
        SCOPED_TRACE(name);
        const auto compiled = compiledEntry(name);
        const auto listed = infocmpStrings(name);
        if (!compiled || !listed) continue;  // not installed here
        ++read;
        const std::optional<TerminfoEntry> entry = parseTerminfo(*compiled);
        ASSERT_TRUE(entry.has_value());
        // The names are separated by '|', and the first is the main one; with no '|', find returns
        // npos and the whole string is compared.
        EXPECT_EQ(entry->names.substr(0, entry->names.find('|')), name);
        EXPECT_EQ(entry->placesCursor, listed->count("cup") == 1);
        std::map<std::string, std::string> keys;
        for (const KeyString& key : entry->keys) keys[terminfoName(key.key)] = key.bytes;
        // Walks the enumeration rather than the parsed keys, so that a key the parser missed is
        // noticed too. This needs the values to run from 0 without gaps and kc3 to stay the last;
        // a capability added after it would go unchecked.
        for (int i = 0; i <= static_cast<int>(TerminfoKey::kc3); ++i) {
            const char* capability = terminfoName(static_cast<TerminfoKey>(i));
            const auto it = listed->find(capability);
            // A capability that infocmp doesn't list is expected as an empty string, so being
            // absent on both sides counts as agreement.
            const std::string expected = it == listed->end() ? "" : it->second;
            EXPECT_EQ(keys.count(capability) ? keys[capability] : "", expected) << capability;
        }
    }
    // With nothing compared, the test reports itself as skipped instead of passed.
    if (read == 0) GTEST_SKIP() << "no terminfo entry of these terminals, or no infocmp";
}

TEST(TerminfoEntries, EveryKeyStringDecodesAsItsKey) {
    int read = 0;
    for (const char* name : kTerminals) {
        SCOPED_TRACE(name);
        const auto compiled = compiledEntry(name);
        if (!compiled) continue;
        ++read;
        const std::optional<TerminfoEntry> entry = parseTerminfo(*compiled);
        ASSERT_TRUE(entry.has_value());
        for (const KeyString& key : entry->keys) {
            SCOPED_TRACE(terminfoName(key.key));
            // A new decoder for each key, so that nothing left from one string can change how the
            // next is read.
            KeyDecoder decoder(entry->keys);
            for (char byte : key.bytes) decoder.feed(static_cast<std::uint8_t>(byte));
            // The string may end while an escape is still pending; no further byte will come to
            // settle it, so the timeout has to.
            if (decoder.escapePending()) decoder.timeout();
            EXPECT_EQ(decoder.next(), std::optional<PcKey>(keyOf(key.key)));
            // One string must give exactly one key, with no further key queued and no bytes held
            // back.
            EXPECT_EQ(decoder.next(), std::nullopt);
            EXPECT_FALSE(decoder.waitingForMore());
        }
    }
    if (read == 0) GTEST_SKIP() << "no terminfo entry of these terminals here";
}

TEST(TerminfoEntries, WhatIsNoEntryIsRefused) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    // A well-formed entry: magic 0432, names "t|x" (4 bytes), 1 boolean, 1 number, 11 string
    // offsets (cup at 10), a string table of 4 bytes holding "\E[H".
    std::vector<std::uint8_t> good = {0x1a, 0x01, 4, 0, 1, 0, 1, 0, 11, 0, 4, 0};
    // The header above is six 16-bit values, low byte first: 0x1a, 0x01 is 0x011a, octal 0432.
    for (char c : std::string("t|x")) good.push_back(static_cast<std::uint8_t>(c));
    good.push_back(0);
    good.push_back(1);  // the boolean; names + booleans = 5: a pad byte follows
    good.push_back(0);
    good.insert(good.end(), {80, 0});  // the number
    // 0xffff is -1, the mark of an absent string; ten of them bring cup to index 10.
    for (int i = 0; i < 10; ++i) good.insert(good.end(), {0xff, 0xff});
    good.insert(good.end(), {0, 0});  // cup at offset 0
    good.insert(good.end(), {0x1b, '[', 'H', 0});
    // The unchanged entry has to parse first, so that a refusal below can be put down to the one
    // change made there.
    const std::optional<TerminfoEntry> entry = parseTerminfo(good);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->names, "t|x");
    EXPECT_TRUE(entry->placesCursor);

    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 0x1b;
    // Three of the four table bytes go, while the header still promises four.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<std::uint8_t> offsetOutside = good;
    // The last six bytes are cup's offset, two bytes, and the table, four, so this is the offset's
    // low byte.
    offsetOutside[offsetOutside.size() - 6] = 9;  // cup beyond the 4-byte table
    std::vector<std::uint8_t> unterminated = good;
    // Overwrites the NUL that ends the string, so no terminator is left inside the table.
    unterminated.back() = 'x';
    const Case kCases[] = {
        {"empty", {}},
        {"a header cut short", {0x1a, 0x01, 4, 0}},
        {"not a terminfo magic", badMagic},
        {"the table cut short", cut},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(parseTerminfo(c.bytes).has_value());
    }
    // A string that lies outside the table, or runs off its end, is no string.
    EXPECT_FALSE(parseTerminfo(offsetOutside)->placesCursor);
    // Both results are dereferenced, so the entry itself must still parse: a bad string costs only
    // that string.
    EXPECT_FALSE(parseTerminfo(unterminated)->placesCursor);
}

}  // namespace
}  // namespace velmor
