// The display on a terminal descriptor, and what the terminal is asked at start-up.
#include "linux/TerminalDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/Signals.h"
#include "linux/WriteAll.h"

namespace velmor {
namespace {

bool containsUtf8(const char* value) {
    std::string lower;
    for (const char* p = value; *p; ++p)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

// ---- FdSink -------------------------------------------------------------------

void FdSink::write(std::string_view bytes) {
    if (gone_) return;
    const Written written = writeAll(fd_, bytes.data(), bytes.size());
    // An interruption that ended a wait leaves a terminal that is not drained:
    // it is still there, and what follows (the release of the end) is offered
    // to it all the same; from the interruption on, writeAll gives it only what
    // it takes at once. EIO, EPIPE, ENXIO and the like: the terminal has gone
    // away. Nobody sees the screen any more; retrying could only spin.
    if (!written.complete(bytes.size()) && !written.interrupted) gone_ = true;
}

// ---- Start-up choices -----------------------------------------------------------

int chooseDisplayFd(int ttyFd, int outputFd) {
    if (ttyFd >= 0) return ttyFd;
    return outputFd >= 0 && ::isatty(outputFd) == 1 ? outputFd : -1;
}

int chooseKeyboardFd(int ttyFd, int inputFd) {
    // The same rule: a terminal the process has, or the one it was given.
    return chooseDisplayFd(ttyFd, inputFd);
}

bool queryTerminalSize(int fd, int& rows, int& columns) {
    winsize size{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
    if (size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

TerminalTraits traitsFromEnvironment(int rows, int columns) {
    TerminalTraits traits;
    traits.rows = rows;
    traits.columns = columns;
    const char* locale = nonEmptyEnvironment("LC_ALL");
    if (locale == nullptr) locale = nonEmptyEnvironment("LC_CTYPE");
    if (locale == nullptr) locale = nonEmptyEnvironment("LANG");
    traits.utf8 = locale != nullptr && containsUtf8(locale);
    const char* term = nonEmptyEnvironment("TERM");
    traits.linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    return traits;
}

// ---- TerminalDisplay ---------------------------------------------------------------

TerminalDisplay::TerminalDisplay(int terminalFd, int rows, int columns, TerminalTraits terminal,
                                 ResizeNotice resizes)
    : TerminalDisplay(std::make_unique<FdSink>(terminalFd), terminalFd, rows, columns, terminal,
                      resizes) {}

TerminalDisplay::TerminalDisplay(std::unique_ptr<ByteSink> sink, int terminalFd, int rows,
                                 int columns, TerminalTraits terminal, ResizeNotice resizes)
    : Display(rows, columns),
      terminalFd_(terminalFd),
      resizes_(resizes),
      terminalRows_(terminal.rows),
      terminalColumns_(terminal.columns),
      sink_(std::move(sink)),
      renderer_(*sink_, rows, columns, terminal) {}

void TerminalDisplay::followResize() {
    // A SIGWINCH repaints whether or not the size changed; without one, only a
    // terminal that is not the controlling terminal is asked (one TIOCGWINSZ),
    // once after each wait: a refresh between keys has no wait behind it.
    const bool signalled = takeResize();
    if (!signalled && (resizes_ == ResizeNotice::signal || !sizeMayHaveChanged_)) return;
    sizeMayHaveChanged_ = false;
    int rows = 0;
    int columns = 0;
    if (queryTerminalSize(terminalFd_, rows, columns)) {
        if (!signalled && rows == terminalRows_ && columns == terminalColumns_) return;
        terminalRows_ = rows;
        terminalColumns_ = columns;
        renderer_.resize(rows, columns);
    } else if (signalled) {
        renderer_.requestRepaint();
    }
}

void TerminalDisplay::refresh() {
    followResize();
    renderer_.render(*this);
    followShapeGivenBack();
    Display::refresh();
}

void TerminalDisplay::release() {
    sizeMayHaveChanged_ = true;
    followResize();
    if (renderer_.awaitingAnswers() && awaitAnswers)
        awaitAnswers([this] { return !renderer_.awaitingAnswers(); });
    renderer_.release(*this);
    followShapeGivenBack();
    clearEvents();
}

void TerminalDisplay::terminalReported(const TerminalReport& report) {
    renderer_.terminalReported(report);
    followShapeGivenBack();
}

void TerminalDisplay::followShapeGivenBack() {
    const std::string_view now = renderer_.shapeGivenBack();
    if (now == shapeGivenBack_) return;
    shapeGivenBack_ = now;
    if (shapeGivenBackChanged) shapeGivenBackChanged(shapeGivenBack_);
}

}  // namespace velmor
