#include "posix/TerminalSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "posix/CrashPath.h"
#include "posix/SystemParts.h"

namespace velmor {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool namesUtf8(std::string_view locale) {
    std::string lower;
    for (char c : locale) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The keyboard of a run whose keys come from no terminal: nothing can be typed, so a
// wait for a key ends at once, as the Ctrl+Break key (the interruption). Once a key has
// been asked for, the terminal counts as gone, as after a hang-up.
class NoKeyboard final : public Keyboard {
public:
    explicit NoKeyboard(bool& asked) : asked_(asked) {}
    bool keyWaiting() override { return false; }
    PcKey readKey() override {
        asked_ = true;
        return kCtrlBreak;
    }
    void discardTypedAhead() override {}

private:
    bool& asked_;
};

}  // namespace

TerminalEnvironment TerminalEnvironment::fromProcess() {
    TerminalEnvironment environment;
    environment.term = environmentValue("TERM");
    environment.tmux = environmentValue("TMUX");
    environment.sty = environmentValue("STY");
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        environment.locale = environmentValue(name);
        if (!environment.locale.empty()) break;
    }
    environment.terminfo.terminfo = environmentValue("TERMINFO");
    environment.terminfo.home = environmentValue("HOME");
    environment.terminfo.terminfoDirs = environmentValue("TERMINFO_DIRS");
    return environment;
}

StandardStreamFacts StandardStreamFacts::fromProcess() {
    StandardStreamFacts facts;
    facts.inputTerminal = ::tcgetattr(STDIN_FILENO, &facts.inputModes) == 0;
    facts.outputTerminal = ::tcgetattr(STDOUT_FILENO, &facts.outputModes) == 0;
    return facts;
}

TerminalSession::TerminalSession(Waits& waits, SystemParts& parts, SignalSource* signals,
                                 const TerminalEnvironment& environment,
                                 const StandardStreamFacts& streams)
    : waits_(waits), signals_(signals) {
    // A batch run shows nothing and touches no terminal, so it asks nothing about one.
    const bool batch = !streams.inputTerminal && !streams.outputTerminal;
    if (!batch) {
        TerminalFacts facts;
        facts.term = environment.term;
        facts.tmuxSet = !environment.tmux.empty();
        facts.screenSet = !environment.sty.empty();
        facts.utf8Locale = namesUtf8(environment.locale);
        facts.entry = readTerminfoEntry(environment.term, environment.terminfo);
        profile_ = decideTerminalProfile(facts);
    }
    if (batch || profile_.form == TerminalForm::lines) {
        display_ = std::make_unique<Display>(25, 80, CellMemory::none);
        keyboard_ = std::make_unique<NoKeyboard>(keyboardAsked_);
        answersEchoed_ = !batch && streams.inputTerminal && streams.outputTerminal;
        // The line form keeps the terminal's signal keys: its Ctrl+Z stops the
        // run as it stops any program there (there are no modes to give back).
        if (!batch) waits_.attach(static_cast<SessionEvents*>(this));
        return;
    }
    openScreen(parts, streams);
    waits_.attach(static_cast<SessionEvents*>(this));
}

void TerminalSession::openScreen(SystemParts& parts, const StandardStreamFacts& streams) {
    inputIsConsole_ = streams.inputTerminal;
    outputIsConsole_ = streams.outputTerminal;
    // The controlling terminal, opened as the run's own: non-blocking, since no write
    // may wait inside the system.
    ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ResizeNotice resizes = ResizeNotice::signal;
    if (ttyFd_ >= 0 && ::tcgetattr(ttyFd_, &screenModes_) == 0) {
        screenFd_ = keyboardFd_ = ttyFd_;
        keyboardModes_ = screenModes_;
    } else {
        if (ttyFd_ >= 0) ::close(ttyFd_);
        ttyFd_ = -1;
        // Without a controlling terminal the screen is standard output's terminal,
        // through a descriptor of the run's own; its SIGWINCH goes elsewhere.
        if (streams.outputTerminal) {
            screenFd_ = parts.openOwnWriter(STDOUT_FILENO);
            ownsScreenFd_ = screenFd_ >= 0;
            screenModes_ = streams.outputModes;
            resizes = ResizeNotice::askedAtEachRefresh;
        }
        if (streams.inputTerminal) {
            keyboardFd_ = STDIN_FILENO;
            keyboardModes_ = streams.inputModes;
        }
    }

    if (screenFd_ >= 0) {
        int rows = 0;
        int columns = 0;
        // Size unknown: taken to be as large as the usual screen.
        if (!queryTerminalSize(screenFd_, rows, columns)) {
            rows = 25;
            columns = 80;
        }
        const ScreenSize size = chooseScreenSize(rows, columns);
        const TerminalTraits traits{rows, columns, profile_.utf8, profile_.linuxConsole};
        sink_ = std::make_unique<FdSink>(screenFd_, &waits_);
        auto display = std::make_unique<TerminalDisplay>(*sink_, screenFd_, size.rows, size.columns,
                                                         traits, resizes);
        terminalDisplay_ = display.get();
        display_ = std::move(display);
        // A crash or a stop gives the screen its modes back, as the end would.
        armCrashPath();
        setCrashBytes(screenFd_, TerminalRenderer::crashRestoreBytes());
    } else {
        display_ = std::make_unique<Display>(25, 80, CellMemory::none);
    }
    if (keyboardFd_ >= 0) {
        // The controlling terminal is the run's own, non-blocking; standard input is shared.
        auto keyboard = std::make_unique<TerminalKeyboard>(
            keyboardFd_, waits_, profile_.keyStrings,
            keyboardFd_ == ttyFd_ ? ReadsWait::never : ReadsWait::mayWait);
        terminalKeyboard_ = keyboard.get();
        keyboard_ = std::move(keyboard);
        terminalKeyboard_->answersTo(terminalDisplay_);
        if (terminalDisplay_ != nullptr) terminalDisplay_->answersFrom(terminalKeyboard_);
    } else {
        keyboard_ = std::make_unique<NoKeyboard>(keyboardAsked_);
    }
}

TerminalSession::~TerminalSession() {
    waits_.attach(static_cast<SessionEvents*>(nullptr));
    waits_.attach(static_cast<TypedWhileWriting*>(nullptr));
    modes_.reset();
    setCrashBytes(-1, {});
    if (ttyFd_ >= 0) ::close(ttyFd_);
    if (ownsScreenFd_) ::close(screenFd_);
}

void TerminalSession::takeOver(KeySource keys) {
    if (modes_) return;
    if (keys == KeySource::terminal) {
        if (terminalKeyboard_ == nullptr) return;
        modes_ = std::make_unique<TerminalModes>(keyboardFd_, keyboardModes_,
                                                 TerminalModeKind::rawKeyboard);
        if (!modes_->active()) {
            modes_.reset();
            return;
        }
        // Raw mode sets the keypad's mode and asks the cursor style with the first
        // frame; the keyboard reads the answers, and the end awaits those still owed.
        if (terminalDisplay_ != nullptr) terminalDisplay_->takeKeyboard(profile_.keyboard);
        waits_.attach(static_cast<TypedWhileWriting*>(terminalKeyboard_));
        return;
    }
    // With redirected input the terminal is still the screen: only its echo goes.
    if (terminalDisplay_ == nullptr) return;
    modes_ = std::make_unique<TerminalModes>(screenFd_, screenModes_, TerminalModeKind::echoOff);
    if (!modes_->active()) modes_.reset();
}

void TerminalSession::giveBack() {
    waits_.attach(static_cast<TypedWhileWriting*>(nullptr));
    modes_.reset();
}

bool TerminalSession::terminalGone() const {
    return terminalKeyboard_ != nullptr ? terminalKeyboard_->hungUp() : keyboardAsked_;
}

void TerminalSession::resized() {
    if (terminalDisplay_ != nullptr) terminalDisplay_->resized();
}

void TerminalSession::stop() {
    // The screen's and the keyboard's modes back, the process stopped, and both taken
    // again once it goes on (at once, where the system drops the stop).
    writeCrashBytesAtOnce();
    if (modes_) modes_->giveBackForStop();
    if (signals_ != nullptr) signals_->stopProcess();
    continued();
}

void TerminalSession::continued() {
    if (modes_) modes_->takeAgain();
    // The shell may have drawn anywhere meanwhile, and the terminal may have changed
    // size: the next frame paints everything at the size it has, with the keypad's mode.
    if (terminalDisplay_ != nullptr) terminalDisplay_->resized();
}

void TerminalSession::showScreen() {
    if (terminalDisplay_ != nullptr) terminalDisplay_->refresh();
}

}  // namespace velmor
