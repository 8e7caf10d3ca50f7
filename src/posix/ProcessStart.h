#pragma once
// What the process does before a run is built: the standard descriptors made
// safe, and the command line read. Nothing here opens the terminal, installs a
// handler or touches a file other than /dev/null.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

// Which of descriptors 0, 1 and 2 were closed when the process started, and
// whether /dev/null could be opened in the place of each.
struct StandardDescriptors {
    bool opened = true;  // false when /dev/null could not be opened in a closed one's place
    bool outputWasClosed = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file the run opens later (the page, the terminal) can take the place of
// standard input, output or error.
StandardDescriptors openMissingStandardDescriptors();

// A write to a closed pipe or a vanished terminal fails with EPIPE instead of
// ending the process before its end is said; a file-size limit makes a write
// come up short (EFBIG), which is reported as a short write. Nothing after the
// process depends on these dispositions, so they are not asked for first nor
// given back.
void ignoreWriteSignals();

// What the command line asks for.
enum class Request : std::uint8_t { run, help, version, answersOf, check, usageError };

// A run takes no argument. The options are --help, --version, --answers-of
// with the page it reads, and --check. Any other argument, or one more after
// an option (and its page), is a usage error; so is --answers-of without a
// page, or with an empty one.
struct ArgumentsRead {
    Request request = Request::run;
    const char* offending = nullptr;  // the first argument that is not accepted
    const char* option = nullptr;     // the option the offending argument follows, if any
    const char* page = nullptr;       // the page that --answers-of reads
};
ArgumentsRead readArguments(int argc, const char* const* argv);

// The exit status of a usage error.
inline constexpr int kUsageErrorStatus = 2;

// The exit status of --help or --version whose text could not be written.
inline constexpr int kUnwrittenAnswerStatus = 1;

// Writes an option's text (`what`: "usage", "answers", ...) to standard output; true
// when all of it was taken. A write that fails (a full disk; a pipe whose reader is
// gone), or a standard output closed at start, is said on standard error, so that a
// caller does not take the missing text for an answer.
bool putAnswer(std::string_view text, std::string_view what, bool outputWasClosed, int outputFd,
               int errorFd);

// An argument as the messages show it: printable ASCII as it is, other bytes,
// the quote and the backslash as escapes (\x1b), so that nothing in it can
// move the cursor or change the terminal's modes.
std::string shownArgument(const char* argument);

// Answers --help, --version or a usage error on the given descriptors
// (standard output, standard error) and returns the exit status: 0 for the two
// options, 1 when their text could not be written (a line on standard error
// says so; a standard output that was closed at start takes nothing, though
// /dev/null stands in its place), 2 for a usage error.
int answerRequest(const ArgumentsRead& read, const StandardDescriptors& descriptors, int outputFd,
                  int errorFd);

}  // namespace velmor
