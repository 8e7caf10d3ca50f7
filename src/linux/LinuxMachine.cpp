#include "linux/LinuxMachine.h"

#include <fcntl.h>
#include <unistd.h>

#include "linux/Signals.h"
#include "linux/TerminalKeyboard.h"
#include "linux/TerminalMode.h"

namespace velmor {
namespace {

// The keyboard of a process without a terminal: nothing can be typed, so a
// wait for a key ends at once, as the Ctrl+Break key (the interruption). Once
// a key has been asked for, the terminal counts as gone, as after a hang-up.
class NoKeyboard final : public Keyboard {
public:
    bool keyWaiting() override { return false; }
    PcKey readKey() override {
        asked_ = true;
        return kCtrlBreak;
    }
    void discardTypedAhead() override {}
    bool gone() const { return asked_; }

private:
    bool asked_ = false;
};

}  // namespace

LinuxMachine::TerminalFd::~TerminalFd() {
    if (fd >= 0) ::close(fd);
}

int LinuxMachine::openTerminal() {
    // The handlers come first, so that nothing the terminal is given later can
    // be left behind by a signal.
    installSignalHandlers();
    return ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

std::unique_ptr<Display> LinuxMachine::makeDisplay(int displayFd, int ttyFd) {
    if (displayFd < 0) return std::make_unique<Display>(25, 80, CellMemory::none);  // shows nothing
    int terminalRows = 0;
    int terminalColumns = 0;
    if (!queryTerminalSize(displayFd, terminalRows, terminalColumns)) {
        // Size unknown: take the terminal to be as large as the usual screen.
        terminalRows = 25;
        terminalColumns = 80;
    }
    const ScreenSize size = chooseScreenSize(terminalRows, terminalColumns);
    // Standard output's terminal, when it is not the controlling one, sends its
    // SIGWINCH to the session it controls: its size is asked at every refresh.
    const ResizeNotice resizes =
        displayFd == ttyFd ? ResizeNotice::signal : ResizeNotice::askedAfterWaits;
    auto display = std::make_unique<TerminalDisplay>(
        displayFd, size.rows, size.columns, traitsFromEnvironment(terminalRows, terminalColumns),
        resizes);
    // A crash or a stop gives the cursor's shape back as the end would.
    display->shapeGivenBackChanged = [](std::string_view bytes) {
        setCrashRestoreShape(bytes.data(), static_cast<unsigned>(bytes.size()));
    };
    return display;
}

std::unique_ptr<Keyboard> LinuxMachine::makeKeyboard(int ttyFd, Display& display,
                                                     LinuxSystem& system) {
    if (ttyFd < 0) {
        auto keyboard = std::make_unique<NoKeyboard>();
        system.watchTerminal([at = keyboard.get()] { return at->gone(); });
        return keyboard;
    }
    auto keyboard = std::make_unique<TerminalKeyboard>(ttyFd);
    auto* terminal = dynamic_cast<TerminalDisplay*>(&display);
    // A wait for a key is a moment to show the screen; a resize during the wait
    // wakes it, so the repaint comes at once and not after the next key.
    keyboard->beforeWait = [&display, terminal] {
        display.refresh();
        if (terminal) terminal->waitingForInput();
    };
    // A read that found the terminal gone ends the run as the hang-up.
    system.watchTerminal([at = keyboard.get()] { return at->hungUp(); });
    // Raw mode sets the keypad's mode and asks the cursor style with the first
    // frame; the keyboard reads the answers, and the end awaits those still owed.
    // What was typed before raw mode is read as it was typed.
    system.keyboardTaken = [terminal, at = keyboard.get()](const CookedTypeAhead& typedBefore) {
        at->typedBeforeRawMode(typedBefore);
        if (terminal) terminal->takeKeyboard(keyboardTakeOverFromEnvironment());
    };
    if (terminal) {
        keyboard->onReport = [terminal](const TerminalReport& report) {
            terminal->terminalReported(report);
        };
        terminal->awaitAnswers = [at = keyboard.get()](const std::function<bool()>& answered) {
            at->awaitAnswers(answered);
        };
    }
    return keyboard;
}

LinuxMachine::LinuxMachine()
    : terminal_{openTerminal()},
      ttyFd_(terminal_.fd),
      displayFd_(chooseDisplayFd(ttyFd_, STDOUT_FILENO)),
      keyboardFd_(chooseKeyboardFd(ttyFd_, STDIN_FILENO)),
      // Without a terminal there is nothing for the crash path to give back.
      crashRestore_(displayFd_ < 0 ? std::string() : TerminalRenderer::crashRestoreBytes()),
      display_(makeDisplay(displayFd_, ttyFd_)),
      system_(keyboardFd_, displayFd_, crashRestore_),
      keyboard_(makeKeyboard(keyboardFd_, *display_, system_)),
      machine_{*display_, *keyboard_, streams_, disk_, system_} {
    // Answers that come through a pipe may come slowly: the screen is shown
    // before each read that may wait, as before a wait for a key.
    streams_.beforeWait = [this, terminal = dynamic_cast<TerminalDisplay*>(display_.get())] {
        display_->refresh();
        if (terminal) terminal->waitingForInput();
    };
    if (displayFd_ >= 0) {
        setCrashRestore(displayFd_, crashRestore_.data(),
                        static_cast<unsigned>(crashRestore_.size()), nullptr);
    }
}

LinuxMachine::~LinuxMachine() {
    // The frame has normally given the display back already; this is for the
    // paths that did not get that far (an end sequence that ran out of memory
    // among them, where this may fail once more: the terminal's modes below
    // need no memory). Nothing is sent when nothing is pending.
    try {
        display_->release();
    } catch (...) {
    }
    system_.giveBackConsole();  // the terminal's modes back
    setCrashRestore(-1, nullptr, 0, nullptr);
    restoreSignalHandlers();
    system_.watchTerminal(nullptr);  // the keyboard it asks goes before it
}

}  // namespace velmor
