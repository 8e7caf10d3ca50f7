#include "posix/TerminalDisplay.h"

#include <sys/ioctl.h>

#include "posix/CrashPath.h"
#include "posix/WriteAll.h"

namespace velmor {

void FdSink::write(std::string_view bytes) {
    if (gone_) return;
    const Written written = writeAll(fd_, bytes.data(), bytes.size(), waits_,
                                     abandoned_ ? Waiting::none : Waiting::allowed, calls_);
    // An ended wait leaves a terminal that is not drained: it is still there, and what
    // follows (the display given back at the end) is offered to it all the same, without a
    // wait.
    // EIO, EPIPE, ENXIO and the like: the terminal has gone away. Nobody sees the screen
    // any more; retrying could only spin.
    if (written.abandoned) {
        abandoned_ = true;
    } else if (!written.complete(bytes.size())) {
        gone_ = true;
    }
}

bool queryTerminalSize(int fd, int& rows, int& columns) {
    winsize size{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
    if (size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

TerminalDisplay::TerminalDisplay(ByteSink& sink, int terminalFd, int rows, int columns,
                                 TerminalTraits terminal, ResizeNotice resizes)
    : Display(rows, columns),
      sink_(sink),
      terminalFd_(terminalFd),
      resizes_(resizes),
      terminalRows_(terminal.rows),
      terminalColumns_(terminal.columns),
      renderer_(sink, rows, columns, terminal) {}

void TerminalDisplay::followResize() {
    // A SIGWINCH repaints whether or not the size changed; a terminal that sends none
    // is asked (one TIOCGWINSZ), and repainted only when its size changed.
    const bool signalled = resizeNoted_;
    resizeNoted_ = false;
    if (!signalled && resizes_ == ResizeNotice::signal) return;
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

void TerminalDisplay::giveBack() {
    followResize();
    if (renderer_.awaitingAnswers() && keyboard_ != nullptr) keyboard_->awaitAnswers();
    renderer_.giveBack(*this);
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
    setCrashShape(shapeGivenBack_);
}

}  // namespace velmor
