#include "posix/TerminfoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace velmor {
namespace {

constexpr std::string_view kSystemFolders[] = {"/etc/terminfo", "/lib/terminfo",
                                               "/usr/share/terminfo"};
// No compiled entry is larger (ncurses writes at most 32 KB, extended section included).
constexpr std::size_t kMostEntryBytes = 64 * 1024;

// The whole file, or nothing when it cannot be opened, is not a regular file (a
// named pipe there would keep the start waiting) or is too large to be an entry.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size the file has: read whole at once, as its size says. One that is
    // larger than an entry can be is none.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kMostEntryBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t length = 0;
    while (length < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    bytes.resize(length);  // a file cut short meanwhile is what it holds now
    return bytes;
}

std::optional<TerminfoEntry> readFromFolder(std::string_view folder, std::string_view term) {
    if (folder.empty()) return std::nullopt;
    constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term.front());
    const std::string byLetter(1, static_cast<char>(first));
    const std::string byCode{kHex[first >> 4], kHex[first & 0xF]};
    for (const std::string& sub : {byLetter, byCode}) {
        std::string path(folder);
        path += '/';
        path += sub;
        path += '/';
        path += term;
        if (const auto bytes = readFile(path)) return parseTerminfo(*bytes);
    }
    return std::nullopt;
}

}  // namespace

std::optional<TerminfoEntry> readTerminfoEntry(std::string_view term,
                                               const TerminfoPlaces& places) {
    if (term.empty() || term.front() == '.' || term.find('/') != std::string_view::npos ||
        term.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> folders;
    if (!places.terminfo.empty()) folders.push_back(places.terminfo);
    if (!places.home.empty()) folders.push_back(places.home + "/.terminfo");
    bool systemListed = false;
    if (!places.terminfoDirs.empty()) {
        std::string_view dirs = places.terminfoDirs;
        for (;;) {
            const std::size_t colon = dirs.find(':');
            const std::string_view folder = dirs.substr(0, colon);
            if (folder.empty()) {
                for (std::string_view system : kSystemFolders) folders.emplace_back(system);
                systemListed = true;
            } else {
                folders.emplace_back(folder);
            }
            if (colon == std::string_view::npos) break;
            dirs.remove_prefix(colon + 1);
        }
    }
    if (!systemListed)
        for (std::string_view system : kSystemFolders) folders.emplace_back(system);
    for (const std::string& folder : folders)
        if (auto entry = readFromFolder(folder, term)) return entry;
    return std::nullopt;
}

}  // namespace velmor
