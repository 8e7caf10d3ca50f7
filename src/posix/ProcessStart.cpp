/*
 * Settles what happens before a run proper begins: standard descriptors that were closed are
 * filled, write signals are turned into errno values, and the command line is sorted into a
 * request. The parser only records what it found, as a request with the option and the argument at
 * fault, and the answering function later turns that record into text and an exit status. The
 * descriptor check also records whether standard output was closed, and that flag travels to the
 * function that writes help and version, which would otherwise take a write to /dev/null for
 * success.
 */
#include "posix/ProcessStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// The statuses listed here are plain text that nothing ties to the constants returned in code, so
// a changed status must be changed here too. The last three are 128 plus the signal number: 1 for
// the hang-up, 2 for Ctrl+C, 15 for SIGTERM.
constexpr std::string_view kHelp =
    "Usage: velmor [--help | --version]\n"
    "       velmor --answers-of PAGE\n"
    "       velmor --check < FILE\n"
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
    "--answers-of PAGE prints the twelve answers that made the page PAGE, one a\n"
    "line, as such a file holds them; from them a run writes the same page again.\n"
    "--check reads such a file on standard input and says what a run makes of it:\n"
    "the line each question takes, the answer it keeps, and each problem with its\n"
    "line. Neither opens wtools or touches the terminal. To change one link:\n"
    "  velmor --answers-of wtools/index.htm > a.txt\n"
    "  (edit line 9 of a.txt, the link to the GAMES page; velmor --check < a.txt\n"
    "  then shows what a run makes of it)\n"
    "  velmor < a.txt\n"
    "\n"
    "Exit status:\n"
    "  0             the page is complete; --answers-of printed the answers;\n"
    "                --check found a whole page, one answer a line\n"
    "  1             start-up failure, or this text could not be written;\n"
    "                --answers-of could not read the page back, --check found a\n"
    "                problem (each says why on standard error or in its report)\n"
    "  2             usage error\n"
    "  7             out of memory\n"
    "  1-255         the numbered error named in the report, among them\n"
    "                61 Disk full, 62 Input past end of file (the answers ended\n"
    "                early), 70 Permission denied, 75 Path/File access error and\n"
    "                76 Path not found (there is no folder wtools)\n"
    "  129, 130, 143 ended by a hang-up, by Ctrl+C, or by SIGTERM\n";

constexpr std::string_view kVersion = "velmor " VELMOR_VERSION "\n";

// The result is dropped on purpose: this carries the error reports, and when one cannot be written
// there is nowhere left to say so.
void send(int fd, std::string_view text) { writeAll(fd, text.data(), text.size(), nullptr); }

}  // namespace

// True only when every byte of the text was taken; a partial write counts as a failure and is
// reported on errorFd. The caller turns false into the exit status.
bool putAnswer(std::string_view text, std::string_view what, bool outputWasClosed, int outputFd,
               int errorFd) {
    Written written;
    // By now /dev/null may stand on the closed descriptor and would accept the whole text, so the
    // write is not even tried.
    if (outputWasClosed) {
        written.error = EBADF;  // nothing can reach a descriptor that was closed
    } else {
        written = writeAll(outputFd, text.data(), text.size(), nullptr);
        if (written.complete(text.size())) return true;
    }
    std::string line = "velmor: the ";
    line += what;
    line += " could not be written to standard output";
    // A write can fall short without an errno; the line then ends without a reason rather than
    // with the text for error 0.
    if (written.error != 0) {
        line += ": ";
        line += std::strerror(written.error);
    }
    line += "\n";
    send(errorFd, line);
    return false;
}

// Makes an argument fit to stand between single quotes on one line of a terminal: printable ASCII
// stays, any other byte becomes \x and two hex digits. The quote and the backslash are escaped as
// well, so the shown text cannot seem to end early or imitate an escape: it's comes out as
// it\x27s. The argument must not be null.
std::string shownArgument(const char* argument) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char* at = argument; *at != '\0'; ++at) {
        // Where plain char is signed, a byte such as 0xE9 would be negative and the shift below
        // would index before the digits.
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

// With both ignored, a write to a reader that has gone fails with EPIPE and one past the file size
// limit with EFBIG, where the default action would end the process before the error could be
// handled.
void ignoreWriteSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Must run before anything else opens a descriptor, or that file could land on 0, 1 or 2 and be
// taken for a standard stream.
StandardDescriptors openMissingStandardDescriptors() {
    StandardDescriptors descriptors;
    // One look at the three: a closed one answers POLLNVAL.
    pollfd look[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    int looked;
    do {
        looked = ::poll(look, 3, 0);
    } while (looked < 0 && errno == EINTR);
    // The ascending order matters: with 0 and 2 closed, the first open gives 0 and the next gives
    // 2, since the lower ones are filled by then.
    for (int fd = 0; fd <= 2; ++fd) {
        const bool closed = looked >= 0 ? (look[fd].revents & POLLNVAL) != 0
                                        : ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        if (!closed) continue;
        if (fd == STDOUT_FILENO) descriptors.outputWasClosed = true;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Either the open failed or it gave another number; a stray descriptor is closed, and the
        // higher ones are left unexamined.
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            descriptors.opened = false;
            return descriptors;
        }
    }
    return descriptors;
}

// The option and offending argument recorded here point into argv, so argv must outlive the
// result.
ArgumentsRead readArguments(int argc, const char* const* argv) {
    ArgumentsRead read;
    if (argc <= 1) return read;
    const char* first = argv[1];
    int taken = 2;  // the arguments the option takes, the program's name included
    if (std::strcmp(first, "--help") == 0) {
        read.request = Request::help;
    } else if (std::strcmp(first, "--version") == 0) {
        read.request = Request::version;
    } else if (std::strcmp(first, "--answers-of") == 0) {
        read.option = first;
        // An empty page name is treated as a missing one. The offending argument stays null, which
        // is how the answer tells this case from a surplus argument.
        if (argc < 3 || argv[2][0] == '\0') {
            read.request = Request::usageError;
            return read;
        }
        read.request = Request::answersOf;
        read.page = argv[2];
        taken = 3;
    } else if (std::strcmp(first, "--check") == 0) {
        read.request = Request::check;
    } else {
        read.request = Request::usageError;
        read.offending = first;
        return read;
    }
    // For velmor --help x, argc is 3 and taken is 2, so x is the offending argument; --answers-of
    // takes 3, so its first surplus argument is argv[3].
    if (argc > taken) {
        read.request = Request::usageError;
        read.offending = argv[taken];
        read.option = first;
    }
    return read;
}

// The 0 for a run and the answer modes means only that nothing was written, so the caller has to
// look at the request to tell it from a printed help text.
int answerRequest(const ArgumentsRead& read, const StandardDescriptors& descriptors, int outputFd,
                  int errorFd) {
    const bool closed = descriptors.outputWasClosed;
    switch (read.request) {
    // A run and the answer modes are not answered here.
    case Request::run:
    case Request::answersOf:
    case Request::check: return 0;
    case Request::help:
        return putAnswer(kHelp, "usage", closed, outputFd, errorFd) ? 0 : kUnwrittenAnswerStatus;
    case Request::version:
        return putAnswer(kVersion, "version", closed, outputFd, errorFd) ? 0
                                                                         : kUnwrittenAnswerStatus;
    case Request::usageError: break;
    }
    // An argument after an option is not unknown: it may be the other option.
    const std::string offending = shownArgument(read.offending != nullptr ? read.offending : "");
    std::string line;
    const bool answersOf = read.option != nullptr && std::strcmp(read.option, "--answers-of") == 0;
    const bool check = read.option != nullptr && std::strcmp(read.option, "--check") == 0;
    if (answersOf && read.offending == nullptr) {
        line =
            "velmor: --answers-of needs the page to read, as in velmor --answers-of "
            "wtools/index.htm; see velmor --help\n";
    } else if (answersOf) {
        line = "velmor: unexpected argument '" + offending +
               "' after --answers-of and its page (it reads one page); see velmor --help\n";
    } else if (check) {
        line = "velmor: unexpected argument '" + offending +
               "' after --check (it reads the answers from standard input, as in velmor "
               "--check < answers.txt); see velmor --help\n";
    } else if (read.option != nullptr) {
        line = "velmor: unexpected argument '" + offending + "' after " +
               shownArgument(read.option) + " (an option stands alone); see velmor --help\n";
    } else {
        line = "velmor: unknown argument '" + offending + "'; see velmor --help\n";
    }
    // The status stays the usage error whether or not the line could be written.
    send(errorFd, line);
    return kUsageErrorStatus;
}

}  // namespace velmor
