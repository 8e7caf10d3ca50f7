#pragma once
// The display on a terminal: the cell memory of Display, shown on the terminal
// behind a file descriptor by the terminal renderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Display.h"
#include "terminal/TerminalRenderer.h"

namespace velmor {

// Writes to a terminal's file descriptor: loops on EINTR and short writes. A
// terminal that has gone away (EIO, EPIPE, ENXIO, or any other failure) drops
// the bytes, and every later write is dropped without a system call. One whose
// wait an interruption ended (it is not drained) drops the rest of that write
// only: every later write gives it what it takes without a wait (writeAll), so
// that the end's release reaches a terminal that catches up.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    bool gone() const { return gone_; }

private:
    int fd_;
    bool gone_ = false;
};

// Where the screen is shown: the controlling terminal when there is one (ttyFd,
// -1 when there is none), else standard output (outputFd) when it is a
// terminal; -1 when neither is, and nothing is shown.
int chooseDisplayFd(int ttyFd, int outputFd);
// Where the keys are read: the controlling terminal when there is one, else
// standard input (inputFd) when it is a terminal; -1 when neither is.
int chooseKeyboardFd(int ttyFd, int inputFd);

// The terminal's size through TIOCGWINSZ; false when it cannot be had.
bool queryTerminalSize(int fd, int& rows, int& columns);

// From the environment: whether the locale's character set is UTF-8 (LC_ALL,
// else LC_CTYPE, else LANG) and whether TERM names the Linux console.
TerminalTraits traitsFromEnvironment(int rows, int columns);

// How the display learns that its terminal changed size.
enum class ResizeNotice : std::uint8_t {
    // The terminal is the process's controlling terminal: a resize sends
    // SIGWINCH, and the size is asked only then.
    signal,
    // It is not (standard output of a process without a controlling terminal):
    // its SIGWINCH goes to the session it controls, never to this process, so
    // the size is asked at the first refresh after each wait for input (and at
    // the end), and a size that differs from the last one repaints.
    askedAfterWaits,
};

// A Display shown on the terminal behind a file descriptor.
class TerminalDisplay final : public Display {
public:
    TerminalDisplay(int terminalFd, int rows, int columns, TerminalTraits terminal,
                    ResizeNotice resizes = ResizeNotice::signal);
    // A display whose bytes go to the given sink (the terminal's size is asked
    // of terminalFd on a resize, when it is a terminal).
    TerminalDisplay(std::unique_ptr<ByteSink> sink, int terminalFd, int rows, int columns,
                    TerminalTraits terminal, ResizeNotice resizes = ResizeNotice::signal);

    void refresh() override;
    // The run is about to wait for input: a terminal that sends no SIGWINCH
    // may be resized meanwhile, and is asked its size at the next refresh.
    void waitingForInput() { sizeMayHaveChanged_ = true; }
    // Before the terminal is given back, the answers it still owes to the
    // take-over's question are awaited (through awaitAnswers), so that the
    // cursor style it reported can be given back and the answer does not land
    // in the shell.
    void release() override;

    // The run reads its keys from this terminal (see TerminalRenderer).
    void takeKeyboard(KeyboardTakeOver takeOver) { renderer_.takeKeyboard(takeOver); }
    void terminalReported(const TerminalReport& report);
    // Reads the terminal until the given test says its answers are in (the keyboard's
    // TerminalKeyboard::awaitAnswers).
    std::function<void(const std::function<bool()>& answered)> awaitAnswers;
    // Told the bytes that give the terminal its cursor shape back whenever they
    // change (TerminalRenderer::shapeGivenBack), for the crash and stop paths.
    std::function<void(std::string_view bytes)> shapeGivenBackChanged;

private:
    // A resize since the last look: the next frame repaints the terminal at
    // its new size.
    void followResize();
    void followShapeGivenBack();
    int terminalFd_;
    ResizeNotice resizes_;
    bool sizeMayHaveChanged_ = false;  // a wait since the size was last asked
    int terminalRows_;                 // the terminal's size as last known
    int terminalColumns_;
    std::unique_ptr<ByteSink> sink_;
    TerminalRenderer renderer_;
    std::string shapeGivenBack_;  // as last told
};

}  // namespace velmor
