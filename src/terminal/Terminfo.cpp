/*
 * Takes the names, the cursor flag and the key strings out of the bytes of a compiled entry.
 * parseTerminfo derives the start of each section from the header's sizes and checks that they all
 * fit before it reads any of them. It then looks up strings through a table that pairs each key
 * with its index among the string offsets. terminfoName uses the same table, with the key's enum
 * value as the row number, so the rows must stand in enum order.
 */
#include "terminal/Terminfo.h"

#include <array>
#include <cstddef>

namespace velmor {
namespace {

constexpr int kMagicShortNumbers = 0432;
constexpr int kMagicLongNumbers = 01036;
constexpr std::size_t kHeaderBytes = 12;

// Where each capability the system reads stands among the string capabilities
// of a compiled entry: the order of term(5), which every compiled entry keeps.
constexpr int kCursorAddressIndex = 10;  // cup

struct KeyIndex {
    TerminfoKey key;
    int index;
    const char* name;
};

constexpr KeyIndex kKeyIndexes[] = {
    {TerminfoKey::kich1, 77, "kich1"}, {TerminfoKey::kdch1, 59, "kdch1"},
    {TerminfoKey::khome, 76, "khome"}, {TerminfoKey::kend, 164, "kend"},
    {TerminfoKey::kpp, 82, "kpp"},     {TerminfoKey::knp, 81, "knp"},
    {TerminfoKey::kcuu1, 87, "kcuu1"}, {TerminfoKey::kcud1, 61, "kcud1"},
    {TerminfoKey::kcub1, 79, "kcub1"}, {TerminfoKey::kcuf1, 83, "kcuf1"},
    {TerminfoKey::kf1, 66, "kf1"},     {TerminfoKey::kf2, 68, "kf2"},
    {TerminfoKey::kf3, 69, "kf3"},     {TerminfoKey::kf4, 70, "kf4"},
    {TerminfoKey::kf5, 71, "kf5"},     {TerminfoKey::kf6, 72, "kf6"},
    {TerminfoKey::kf7, 73, "kf7"},     {TerminfoKey::kf8, 74, "kf8"},
    {TerminfoKey::kf9, 75, "kf9"},     {TerminfoKey::kf10, 67, "kf10"},
    {TerminfoKey::kf11, 216, "kf11"},  {TerminfoKey::kf12, 217, "kf12"},
    {TerminfoKey::kent, 165, "kent"},  {TerminfoKey::kbs, 55, "kbs"},
    {TerminfoKey::kcbt, 148, "kcbt"},  {TerminfoKey::ka1, 139, "ka1"},
    {TerminfoKey::ka3, 140, "ka3"},    {TerminfoKey::kb2, 141, "kb2"},
    {TerminfoKey::kc1, 142, "kc1"},    {TerminfoKey::kc3, 143, "kc3"},
};

// The loop shows that row i belongs to key i. The size test ties the row count to kc3, so kc3 has
// to stay the last enumerator for the table to cover the enum.
constexpr bool keyIndexesInOrder() {
    for (std::size_t i = 0; i < std::size(kKeyIndexes); ++i)
        if (static_cast<std::size_t>(kKeyIndexes[i].key) != i) return false;
    return std::size(kKeyIndexes) == static_cast<std::size_t>(TerminfoKey::kc3) + 1;
}
static_assert(keyIndexesInOrder(), "one row per TerminfoKey, in enum order");

// Needs at + 1 inside the span. The top bit is the sign: FF FF gives 65535 - 65536 = -1, the mark
// of an absent string.
int little16(std::span<const std::uint8_t> bytes, std::size_t at) {
    const int value = bytes[at] | (bytes[at + 1] << 8);
    return value >= 0x8000 ? value - 0x10000 : value;
}

}  // namespace

const char* terminfoName(TerminfoKey key) {
    return kKeyIndexes[static_cast<std::size_t>(key)].name;
}

std::optional<TerminfoEntry> parseTerminfo(std::span<const std::uint8_t> compiled) {
    if (compiled.size() < kHeaderBytes) return std::nullopt;
    const int magic = little16(compiled, 0);
    const int nameBytes = little16(compiled, 2);
    const int booleans = little16(compiled, 4);
    const int numbers = little16(compiled, 6);
    const int strings = little16(compiled, 8);
    const int tableBytes = little16(compiled, 10);
    if (magic != kMagicShortNumbers && magic != kMagicLongNumbers) return std::nullopt;
    // A negative size would become a huge one in the casts to size_t below.
    if (nameBytes < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableBytes < 0)
        return std::nullopt;
    const std::size_t numberBytes = magic == kMagicLongNumbers ? 4 : 2;

    std::size_t at = kHeaderBytes;
    const std::size_t namesAt = at;
    at += static_cast<std::size_t>(nameBytes) + static_cast<std::size_t>(booleans);
    // With 10 bytes of names and 3 booleans, at is 12 + 13 = 25 and moves to 26.
    if (at % 2 != 0) ++at;  // the numbers start at an even offset
    at += static_cast<std::size_t>(numbers) * numberBytes;
    const std::size_t offsetsAt = at;
    at += static_cast<std::size_t>(strings) * 2;
    const std::size_t tableAt = at;
    at += static_cast<std::size_t>(tableBytes);
    // This one test bounds the section reads that follow; bytes left over after the table are
    // accepted.
    if (at > compiled.size()) return std::nullopt;

    TerminfoEntry entry;
    for (std::size_t i = namesAt; i < namesAt + static_cast<std::size_t>(nameBytes); ++i) {
        if (compiled[i] == 0) break;
        entry.names += static_cast<char>(compiled[i]);
    }
    // The string at an index: nothing when it is absent, cancelled, or runs off the table.
    const auto stringAt = [&](int index) -> std::optional<std::string> {
        // An entry may stop its offsets early, so an index past them means absent.
        if (index >= strings) return std::nullopt;
        const int offset = little16(compiled, offsetsAt + static_cast<std::size_t>(index) * 2);
        if (offset < 0 || offset >= tableBytes) return std::nullopt;
        std::string text;
        for (std::size_t i = tableAt + static_cast<std::size_t>(offset);; ++i) {
            // A string with no NUL before the table's end is dropped whole, not cut short.
            if (i >= tableAt + static_cast<std::size_t>(tableBytes)) return std::nullopt;
            if (compiled[i] == 0) break;
            text += static_cast<char>(compiled[i]);
        }
        return text;
    };
    entry.placesCursor = stringAt(kCursorAddressIndex).has_value();
    for (const KeyIndex& row : kKeyIndexes) {
        std::optional<std::string> bytes = stringAt(row.index);
        // An empty key string is left out, whereas an empty cup still counts as present.
        if (bytes && !bytes->empty()) entry.keys.push_back(KeyString{row.key, std::move(*bytes)});
    }
    return entry;
}

}  // namespace velmor
