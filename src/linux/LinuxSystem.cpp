#include "linux/LinuxSystem.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "linux/Signals.h"
#include "linux/TerminalMode.h"

// The first byte of the executable's image, placed by the linker.
extern "C" char __executable_start;

namespace velmor {

LinuxSystem::LinuxSystem(int ttyFd, std::string crashRestore)
    : LinuxSystem(ttyFd, ttyFd, std::move(crashRestore)) {}

LinuxSystem::LinuxSystem(int keyboardFd, int screenFd, std::string crashRestore)
    : keyboardFd_(keyboardFd), screenFd_(screenFd), crashRestore_(std::move(crashRestore)) {}

LinuxSystem::~LinuxSystem() { giveBackConsole(); }

std::uint16_t LinuxSystem::codeSegment() {
    const auto address = reinterpret_cast<std::uintptr_t>(&__executable_start);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFF);
}

void LinuxSystem::pause() {
    timespec left{0, kPauseNanoseconds};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        if (interruptSignal() != 0) return;
    }
}

int LinuxSystem::interruptingSignal() {
    if (const int signal = interruptSignal()) return signal;
    // A terminal that went away is the hang-up, even when its SIGHUP is ignored
    // (nohup) or has not arrived yet: the end is then the one of a signal (no
    // return prompt, the process ends by SIGHUP alone), not the one of a
    // Ctrl+C typed by someone who is there.
    if (terminalGone_ && terminalGone_()) return SIGHUP;
    return 0;
}

const volatile int* LinuxSystem::interruptionWord() { return interruptSignalWord(); }

void LinuxSystem::takeOverConsole(KeySource keys) {
    // With redirected input the terminal is still the screen: only its echo goes.
    const TerminalModeKind kind =
        keys == KeySource::terminal ? TerminalModeKind::rawKeyboard : TerminalModeKind::echoOff;
    const int fd = kind == TerminalModeKind::rawKeyboard ? keyboardFd_ : screenFd_;
    if (fd < 0 || mode_) return;
    auto mode = std::make_unique<TerminalMode>(fd, kind, crashRestore_);
    if (!mode->active()) return;
    mode_ = std::move(mode);
    if (kind == TerminalModeKind::rawKeyboard && keyboardTaken)
        keyboardTaken(mode_->typedBeforeRawMode());
}

void LinuxSystem::giveBackConsole() { mode_.reset(); }

bool LinuxSystem::rawMode() const {
    return mode_ != nullptr && mode_->kind() == TerminalModeKind::rawKeyboard;
}

bool LinuxSystem::echoOff() const {
    return mode_ != nullptr && mode_->kind() == TerminalModeKind::echoOff;
}

}  // namespace velmor
