// Full path names under arbitrary file names, current drives and folders.
// Properties:
//  - the only failures are 52 (empty name), 64 (bad name) and 68 (no such drive);
//  - a device name comes back as itself in upper case;
//  - any other accepted name gives "<drive>:" and a separator, the drive being
//    the name's own (in upper case) or the current one; after it every part is
//    in upper case, holds no byte below 0x20 and none of " + , : ; < = > [ ] |,
//    holds at most one dot and does not start with one (so no "." or ".." is
//    left), and the last part holds no wildcard;
//  - the result is its own full path name, so nothing climbs above the top
//    folder on a second look either;
//  - letters in lower or upper case make no difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "PropertyCheck.h"
#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"

using velmor::MemoryDisk;
using velmor::RunEnding;

namespace {

struct Outcome {
    std::optional<std::string> path;
    bool device = false;
    velmor::ErrorCode code = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome resolve(MemoryDisk& disk, std::string_view name) {
    Outcome outcome;
    try {
        velmor::FullPathName full = velmor::fullPathName(disk, name);
        outcome.device = full.kind == velmor::FullPathName::Kind::device;
        outcome.path = std::move(full.path);
    } catch (const RunEnding& ending) {
        CHECK(ending.kind == RunEnding::Kind::fatal);
        CHECK(ending.code == velmor::error::badFileNameOrNumber ||
              ending.code == velmor::error::badFileName ||
              ending.code == velmor::error::deviceUnavailable);
        outcome.code = ending.code;
        outcome.device = false;
    }
    return outcome;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool separator(char c) { return c == '\\' || c == '/'; }

bool badByte(char c) {
    if (static_cast<std::uint8_t>(c) < 0x20) return true;
    switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
    }
}

void checkAccepted(std::string_view name, const std::string& path, char currentDrive) {
    CHECK(path.size() >= 3);
    CHECK(path[1] == ':');
    CHECK(separator(path[2]));
    const bool ownDrive = name.size() >= 2 && name[1] == ':';
    CHECK(path[0] == (ownDrive ? upper(name[0]) : currentDrive));
    if (!ownDrive && currentDrive == 'C') CHECK(path.rfind("C:", 0) == 0);

    // The parts after the top folder.
    std::size_t start = 3;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !separator(path[end])) ++end;
        const std::string_view part(path.data() + start, end - start);
        const bool last = end == path.size();
        int dots = 0;
        for (char c : part) {
            CHECK(!badByte(c));
            CHECK(!(c >= 'a' && c <= 'z'));
            if (last) CHECK(c != '*' && c != '?');
            if (c == '.') ++dots;
        }
        CHECK(dots <= 1);
        CHECK(part.empty() || part.front() != '.');
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the current drive and its current folder.
    static constexpr std::string_view kFolders[] = {"", "WTOOLS", "A\\B\\C", "DOS\\BIN"};
    const std::uint8_t choice = data[0];
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

    MemoryDisk disk;
    disk.setCurrentFolder('C', kFolders[choice & 3]);
    if (choice & 0x10) {
        // A second drive, which may be the current one.
        disk.setCurrentFolder('D', kFolders[(choice >> 2) & 3]);
        if (choice & 0x20) disk.setCurrentDrive('D');
    }
    const char currentDrive = (choice & 0x30) == 0x30 ? 'D' : 'C';

    const Outcome outcome = resolve(disk, name);
    if (outcome.path) {
        if (outcome.device) {
            std::string expected;
            for (char c : name) expected += upper(c);
            CHECK(*outcome.path == expected);
            CHECK(name.size() >= 5 && name[4] == ':');
        } else {
            checkAccepted(name, *outcome.path, currentDrive);
            const Outcome again = resolve(disk, *outcome.path);
            CHECK(again.path && !again.device && *again.path == *outcome.path);
        }
    } else {
        CHECK(outcome.code != 0);
        if (name.empty()) CHECK(outcome.code == velmor::error::badFileNameOrNumber);
    }

    std::string lowered, raised;
    for (char c : name) {
        lowered += lower(c);
        raised += upper(c);
    }
    CHECK(resolve(disk, lowered) == outcome);
    CHECK(resolve(disk, raised) == outcome);
    return 0;
}
