#include "posix/ProcessStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "posix/WriteAll.h"

#ifndef VELMOR_VERSION
#error "VELMOR_VERSION is set by the build from the project's version"
#endif

namespace velmor {
namespace {

constexpr std::string_view kHelp =
    "Usage: velmor [--help | --version]\n"
    "\n"
    "Asks twelve questions over five screens (a title, four keywords, two colours,\n"
    "four links and an e-mail address) and writes a personal home page from the\n"
    "answers into wtools/index.htm, in the folder velmor is started in. The folder\n"
    "wtools must exist; an existing page is used whatever the case of its name.\n"
    "\n"
    "Every run replaces the page from its first moment: the page is opened\n"
    "before the first question, and from then on it holds only what this run\n"
    "writes, also when the run ends early.\n"
    "\n"
    "The answers may come from a file, one line each:\n"
    "  velmor < answers.txt\n"
    "\n"
    "Exit status:\n"
    "  0             the page is complete\n"
    "  1             start-up failure, or this text could not be written\n"
    "  2             usage error\n"
    "  7             out of memory\n"
    "  1-255         the numbered error named in the report, among them\n"
    "                61 Disk full, 62 Input past end of file (the answers ended\n"
    "                early), 70 Permission denied, 75 Path/File access error and\n"
    "                76 Path not found (there is no folder wtools)\n"
    "  129, 130, 143 ended by a hang-up, by Ctrl+C, or by SIGTERM\n";

constexpr std::string_view kVersion = "velmor " VELMOR_VERSION "\n";

void send(int fd, std::string_view text) { writeAll(fd, text.data(), text.size(), nullptr); }

// The text of an option, written to standard output. A write that fails (a full
// disk; a pipe whose reader is gone, when SIGPIPE is ignored) is said on
// standard error and ends with status 1, so that a caller does not take the
// missing text for an answer.
int answer(std::string_view text, std::string_view what, bool outputWasClosed, int outputFd,
           int errorFd) {
    Written written;
    if (outputWasClosed) {
        written.error = EBADF;  // nothing can reach a descriptor that was closed
    } else {
        written = writeAll(outputFd, text.data(), text.size(), nullptr);
        if (written.complete(text.size())) return 0;
    }
    std::string line = "velmor: the ";
    line += what;
    line += " could not be written to standard output";
    if (written.error != 0) {
        line += ": ";
        line += std::strerror(written.error);
    }
    line += "\n";
    send(errorFd, line);
    return kUnwrittenAnswerStatus;
}

// The argument as the user can read it: bytes that are not printable ASCII, and
// the quote and backslash, are shown as escapes, so that nothing in it can move
// the cursor or change the terminal's modes.
std::string shown(const char* argument) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char* at = argument; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte < 0x7F && byte != '\'' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            text += "\\x";
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
    }
    return text;
}

}  // namespace

StandardDescriptors openMissingStandardDescriptors() {
    StandardDescriptors descriptors;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) descriptors.outputWasClosed = true;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            descriptors.opened = false;
            return descriptors;
        }
    }
    return descriptors;
}

ArgumentsRead readArguments(int argc, const char* const* argv) {
    ArgumentsRead read;
    if (argc <= 1) return read;
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0) {
        read.request = Request::help;
    } else if (std::strcmp(first, "--version") == 0) {
        read.request = Request::version;
    } else {
        read.request = Request::usageError;
        read.offending = first;
        return read;
    }
    if (argc > 2) {
        read.request = Request::usageError;
        read.offending = argv[2];
        read.option = first;
    }
    return read;
}

int answerRequest(const ArgumentsRead& read, const StandardDescriptors& descriptors, int outputFd,
                  int errorFd) {
    const bool closed = descriptors.outputWasClosed;
    switch (read.request) {
    case Request::run: return 0;
    case Request::help: return answer(kHelp, "usage", closed, outputFd, errorFd);
    case Request::version: return answer(kVersion, "version", closed, outputFd, errorFd);
    case Request::usageError: break;
    }
    // An argument after an option is not unknown: it may be the other option.
    const std::string offending = shown(read.offending != nullptr ? read.offending : "");
    std::string line;
    if (read.option != nullptr) {
        line = "velmor: unexpected argument '" + offending + "' after " + shown(read.option) +
               " (an option stands alone); see velmor --help\n";
    } else {
        line = "velmor: unknown argument '" + offending + "'; see velmor --help\n";
    }
    send(errorFd, line);
    return kUsageErrorStatus;
}

}  // namespace velmor
