// Where a terminal's compiled entry is found, and how much of a file is taken as one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>  // mkdtemp
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "posix/TerminfoFiles.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTerm = "velmor-probe";

void put16(std::vector<std::uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A compiled entry with the given names and, when `cup` is not empty, that
// string as its cursor placement (string capability 10).
std::vector<std::uint8_t> entryBytes(const std::string& names, const std::string& cup) {
    constexpr int kStrings = 11;
    std::vector<std::uint8_t> bytes;
    const std::string table = cup.empty() ? std::string() : cup + '\0';
    put16(bytes, 0432);
    put16(bytes, static_cast<int>(names.size() + 1));
    put16(bytes, 0);  // booleans
    put16(bytes, 0);  // numbers
    put16(bytes, kStrings);
    put16(bytes, static_cast<int>(table.size()));
    bytes.insert(bytes.end(), names.begin(), names.end());
    bytes.push_back(0);
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    for (int i = 0; i < kStrings; ++i) put16(bytes, i == 10 && !cup.empty() ? 0 : 0xFFFF);
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

class TerminfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmor-terminfo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes `bytes` as the file `sub`/`name` of the folder `folder` under the scratch root.
    std::string put(const std::string& folder, const std::string& sub, const std::string& name,
                    const std::vector<std::uint8_t>& bytes) {
        const fs::path dir = root_ / folder / sub;
        fs::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return (root_ / folder).string();
    }
    std::string at(const std::string& folder) const { return (root_ / folder).string(); }

    fs::path root_;
};

// The places in their order: the first that holds the entry gives it, under its
// letter's folder or its letter's code in hexadecimal.
TEST_F(TerminfoFiles, TheFirstPlaceThatHoldsTheEntryGivesIt) {
    put("own", "v", kTerm, entryBytes("from-terminfo", "\x1b[%i%p1%d;%p2%dH"));
    put("home/.terminfo", "76", kTerm, entryBytes("from-home-hex", "x"));
    put("dirs-b", "v", kTerm, entryBytes("from-dirs-b", "x"));
    struct Case {
        const char* label;
        TerminfoPlaces places;
        const char* names;  // nullptr: none found
    };
    const Case kCases[] = {
        {"$TERMINFO first",
         {at("own"), at("home"), at("dirs-a") + ":" + at("dirs-b")},
         "from-terminfo"},
        {"then $HOME/.terminfo, by the hexadecimal folder",
         {"", at("home"), at("dirs-b")},
         "from-home-hex"},
        {"then each of $TERMINFO_DIRS", {"", "", at("dirs-a") + ":" + at("dirs-b")}, "from-dirs-b"},
        {"nowhere", {at("dirs-a"), at("nothing"), ""}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const auto entry = readTerminfoEntry(kTerm, c.places);
        if (c.names == nullptr) {
            EXPECT_FALSE(entry.has_value());
            continue;
        }
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->names, c.names);
        EXPECT_TRUE(entry->placesCursor);
    }
}

// A name that would leave the folders names no entry, though a file stands
// where it points.
TEST_F(TerminfoFiles, ANameThatLeavesTheFoldersNamesNoEntry) {
    put("own", "v", kTerm, entryBytes("escaped", "x"));
    put("own", "v/v", kTerm, entryBytes("below", "x"));
    fs::create_directories(root_ / "own/v/sub");
    struct Case {
        const char* label;
        const char* term;
        std::string terminfo;
    };
    const Case kCases[] = {
        {"up out of the folder", "../velmor-probe", at("own/v/sub")},
        {"down into another", "v/velmor-probe", at("own")},
        {"empty", "", at("own")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(readTerminfoEntry(c.term, {c.terminfo, "", ""}).has_value());
    }
}

// An entry of several kilobytes is taken whole; a file larger than any
// entry can be, or one that is no regular file (a named pipe, which would keep
// the start waiting), is not one, and the next place is asked.
TEST_F(TerminfoFiles, AnEntryIsTakenWholeAndAnOversizedFileIsPassedOver) {
    const std::string longCup(6000, 'c');
    put("large", "v", kTerm, entryBytes("large", longCup));
    std::vector<std::uint8_t> huge = entryBytes("huge", "x");
    huge.resize(70 * 1024, 0);
    put("huge", "v", kTerm, huge);
    put("next", "v", kTerm, entryBytes("next", "x"));

    const auto large = readTerminfoEntry(kTerm, {at("large"), "", ""});
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->names, "large");
    EXPECT_TRUE(large->placesCursor);

    fs::create_directories(root_ / "pipe/v");
    ASSERT_EQ(::mkfifo((root_ / "pipe/v" / kTerm).c_str(), 0644), 0);
    for (const char* place : {"huge", "pipe"}) {
        SCOPED_TRACE(place);
        const auto passed = readTerminfoEntry(kTerm, {at(place), "", at("next")});
        ASSERT_TRUE(passed.has_value());
        EXPECT_EQ(passed->names, "next");
    }
}

}  // namespace
}  // namespace velmor
