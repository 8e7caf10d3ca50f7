#pragma once
// The display on a terminal: the cell memory of Display, shown on the terminal
// behind a file descriptor by the terminal renderer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Display.h"
#include "posix/TerminalAnswers.h"
#include "posix/WriteAll.h"
#include "terminal/TerminalRenderer.h"

namespace velmor {

class Waits;

// Writes to a terminal's descriptor through the run's waits. A terminal that has gone
// away (EIO, EPIPE, ENXIO, or any other failure) drops the bytes, and every later write
// is dropped without a system call. One whose wait was ended (an ending signal, Ctrl+C
// typed while it waited: it is not drained) drops the rest of that write, and every
// later write gives it only what it takes at once, so that what the end gives back reaches
// a terminal that catches up, and nothing waits on it again.
class FdSink final : public ByteSink {
public:
    FdSink(int fd, Waits* waits, WriteCalls& calls = WriteCalls::system())
        : fd_(fd), waits_(waits), calls_(calls) {}
    void write(std::string_view bytes) override;
    bool stalled() const override { return abandoned_; }

private:
    int fd_;
    Waits* waits_;
    WriteCalls& calls_;
    bool gone_ = false;
    bool abandoned_ = false;
};

// The terminal's size through TIOCGWINSZ; false when it cannot be had.
bool queryTerminalSize(int fd, int& rows, int& columns);

// How the display learns that its terminal changed size.
enum class ResizeNotice : std::uint8_t {
    // The terminal is the process's controlling terminal: a resize sends SIGWINCH
    // (resized()), and the size is asked only then.
    signal,
    // It is not (standard output of a process without a controlling terminal): its
    // SIGWINCH goes to the session it controls, never to this process, so the size is
    // asked at each refresh (the run refreshes once before each wait, and at the end),
    // and a size that differs from the last one repaints.
    askedAtEachRefresh,
};

// A Display shown on the terminal behind a file descriptor.
class TerminalDisplay final : public Display, public TerminalQuestions {
public:
    // The bytes go to `sink`; the terminal's size is asked of terminalFd.
    TerminalDisplay(ByteSink& sink, int terminalFd, int rows, int columns, TerminalTraits terminal,
                    ResizeNotice resizes = ResizeNotice::signal);

    void refresh() override;
    // Before the terminal is given back, the answers it still owes to the take-over's
    // question are read by the keyboard (answersFrom), so that the cursor style it
    // reported can be given back and the answer does not land in the shell.
    void giveBack() override;

    // The terminal changed size (SIGWINCH): the next refresh repaints it.
    void resized() { resizeNoted_ = true; }
    // The shell may have drawn on the terminal (a stop and continue): the next
    // refresh repaints it.
    void requestRepaint() { renderer_.requestRepaint(); }
    // The run reads its keys from this terminal (see TerminalRenderer).
    void takeKeyboard(KeyboardTakeOver takeOver) { renderer_.takeKeyboard(takeOver); }
    // The keyboard that reads this terminal's answers.
    void answersFrom(TerminalAnswerReader* keyboard) { keyboard_ = keyboard; }
    void terminalReported(const TerminalReport& report) override;
    bool awaitingAnswers() const override { return renderer_.awaitingAnswers(); }
    bool stalled() const override { return sink_.stalled(); }

private:
    // A resize since the last look: the next frame repaints the terminal at its new size.
    void followResize();
    // The crash path's cursor shape follows the renderer's.
    void followShapeGivenBack();

    ByteSink& sink_;
    int terminalFd_;
    ResizeNotice resizes_;
    bool resizeNoted_ = false;
    int terminalRows_;  // the terminal's size as last known
    int terminalColumns_;
    TerminalRenderer renderer_;
    TerminalAnswerReader* keyboard_ = nullptr;
    std::string shapeGivenBack_;  // as the crash path last has it
};

}  // namespace velmor
