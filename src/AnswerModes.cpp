/*
 * Each mode reads its input whole into memory, hands the bytes to the answers logic and writes the
 * resulting text in one go, so nothing reaches standard output before the input has been read and
 * judged. Every early exit goes through say, which puts one message on the error descriptor; every
 * finished text goes through putOut. Both return the exit status, which runAnswerMode passes up
 * unchanged.
 */
#include "AnswerModes.h"

#include <cstring>
#include <string>
#include <string_view>

#include "answers/AnswersCheck.h"
#include "answers/AnswersOf.h"
#include "posix/ReadWhole.h"
#include "posix/WriteAll.h"

namespace velmor {
namespace {

// Shared by unreadable input, a failed check and a failed write, so the status alone does not tell
// them apart.
constexpr int kRefused = 1;

// The most bytes --check reads: an answers file of twelve lines is a few
// kilobytes at most.
constexpr std::size_t kLongestAnswersFile = std::size_t{1} << 20;

int say(int fd, const std::string& line, int status) {
    writeAll(fd, line.data(), line.size(), nullptr);
    return status;
}

// The text on standard output, and the status; a write that fails is said on
// standard error.
int putOut(std::string_view text, std::string_view what, bool outputWasClosed, int outputFd,
           int errorFd, int status) {
    // A failed write overrides the caller's status: a check that passed with 0 still ends as 1.
    return putAnswer(text, what, outputWasClosed, outputFd, errorFd) ? status : kRefused;
}

int answersOf(const char* path, bool outputWasClosed, int outputFd, int errorFd) {
    // One byte more than the longest page tells a longer file from it.
    const WholeRead page = readWholeFile(path, longestPage() + 1);
    const std::string name = shownArgument(path);
    if (page.error != 0)
        return say(errorFd,
                   "velmor: " + name + " cannot be read: " + std::strerror(page.error) + "\n",
                   kRefused);
    // The complete flag is not tested here, unlike in check; the extra byte goes on with the rest.
    const PageAnswersRead read = readPageAnswers(page.bytes);
    if (read.outcome != PageAnswersRead::Outcome::answers)
        return say(errorFd, "velmor: " + name + ": " + read.reason + "\n", kRefused);
    return putOut(read.answersFile, "answers", outputWasClosed, outputFd, errorFd, 0);
}

int check(int inputFd, bool outputWasClosed, int outputFd, int errorFd) {
    // Tested before the read, which would otherwise sit waiting for typed input.
    if (isTerminalDescriptor(inputFd))
        return say(errorFd,
                   "velmor: --check reads an answers file on standard input, which is the "
                   "terminal here: give it the file, as in velmor --check < answers.txt\n",
                   kRefused);
    const WholeRead input = readWhole(inputFd, kLongestAnswersFile);
    if (input.error != 0)
        return say(errorFd,
                   std::string("velmor: standard input cannot be read: ") +
                       std::strerror(input.error) + "\n",
                   kRefused);
    // Read errors have returned above, so this means input beyond 1048576 bytes.
    if (!input.complete)
        return say(errorFd,
                   "velmor: standard input holds more than " + std::to_string(kLongestAnswersFile) +
                       " bytes, more than --check reads: an answers file is twelve lines\n",
                   kRefused);
    const AnswersChecked checked = checkAnswers(input.bytes);
    return putOut(checked.report, "report", outputWasClosed, outputFd, errorFd,
                  checked.passed ? 0 : kRefused);
}

}  // namespace

int runAnswerMode(const ArgumentsRead& arguments, const StandardDescriptors& descriptors,
                  int inputFd, int outputFd, int errorFd) {
    const bool closed = descriptors.outputWasClosed;
    if (arguments.request == Request::answersOf)
        return answersOf(arguments.page, closed, outputFd, errorFd);
    // Any request other than answersOf lands here.
    return check(inputFd, closed, outputFd, errorFd);
}

}  // namespace velmor
