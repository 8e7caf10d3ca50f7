// The full path name of a file: drive, folders and name, with the current folder
// filled in, letters in upper case, "." and ".." resolved, and bad names refused.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"

namespace velmor {
namespace {

// The devices the system itself knows by a name of four letters and a colon.
constexpr std::array<std::string_view, 9> kDeviceNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                       "LPT1", "LPT2", "LPT3", "PIPE"};

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes that no part of a name may hold. The wildcards are judged apart: only
// the last part may not hold them.
bool isBadByte(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20) return true;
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

bool isDeviceName(std::string_view name) {
    if (name.size() < 5 || name[4] != ':') return false;
    std::string head;
    for (char c : name.substr(0, 4)) head += upperCase(c);
    for (std::string_view device : kDeviceNames)
        if (head == device) return true;
    return false;
}

}  // namespace

FullPathName fullPathName(DiskServices& disk, std::string_view name) {
    if (name.empty()) raiseError(error::badFileNameOrNumber);
    if (isDeviceName(name)) {
        // The caller refuses it after its number checks; the text is only what
        // the name says.
        FullPathName device{{}, FullPathName::Kind::device};
        for (char c : name) device.path += upperCase(c);
        return device;
    }

    std::string path;
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        path += upperCase(name[0]);
        rest.remove_prefix(2);
    } else {
        path += disk.currentDrive();
    }
    path += ':';

    if (!rest.empty() && isSeparator(rest.front())) {
        // The path holds the separator that was written.
        path += rest.front();
        rest.remove_prefix(1);
    } else {
        std::string folder;
        if (!disk.currentFolder(path.front(), folder)) raiseError(error::deviceUnavailable);
        path += '\\';
        if (!folder.empty()) {
            path += folder;
            path += '\\';
        }
    }
    // Everything before this point is the top folder: ".." may not remove it.
    const std::size_t top = 3;

    // One part at a time, up to its separator or the end of the name.
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const bool last = end == rest.size();
        std::string part;
        int dots = 0;
        for (char c : rest.substr(0, end)) {
            if (isBadByte(c)) raiseError(error::badFileName);
            if (last && (c == '*' || c == '?')) raiseError(error::badFileName);
            if (c == '.') ++dots;
            part += upperCase(c);
        }
        const char separator = last ? '\0' : rest[end];
        rest.remove_prefix(last ? end : end + 1);

        if (part == ".") continue;  // dropped, with its separator
        if (part == "..") {
            // Removes the folder name before it (and that name's separator),
            // keeping the separator in front of it.
            if (path.size() <= top) raiseError(error::badFileName);
            std::size_t cut = path.size() - 1;  // the separator after the folder name
            while (cut > top && !isSeparator(path[cut - 1])) --cut;
            path.resize(cut);
            continue;
        }
        if (dots > 1 || (!part.empty() && part.front() == '.')) raiseError(error::badFileName);
        path += part;
        if (separator != '\0') path += separator;
    }
    return {std::move(path), FullPathName::Kind::disk};
}

}  // namespace velmor
