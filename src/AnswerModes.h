#pragma once
// The answer modes of the command line, put together from the system layer
// (reading the page or standard input whole, writing the text) and the logic
// that reads the page back or checks the answers. Neither mode builds a
// machine: nothing but the page is opened, no file is written, and the
// terminal is not touched.
#include "posix/ProcessStart.h"

namespace velmor {

// Cold, as the answer modes' logic is (answers/AnswersOf.h).
// --answers-of PAGE: the answers on standard output, status 0; or one line on
// standard error that says why the page cannot be read back, status 1.
// --check: the report on standard output, status 0 when the file makes a whole
// page with one answer a line, else 1.
// A standard output closed at start (descriptors) takes nothing: the mode fails.
[[gnu::cold]] int runAnswerMode(const ArgumentsRead& arguments,
                                const StandardDescriptors& descriptors, int inputFd, int outputFd,
                                int errorFd);

}  // namespace velmor
