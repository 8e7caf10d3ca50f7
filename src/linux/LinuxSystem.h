#pragma once
// The run frame's view of the machine on Linux.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "linux/TerminalKeyboard.h"
#include "platform/System.h"

namespace velmor {

class TerminalMode;

class LinuxSystem final : public System {
public:
    // A version that passes the start-up check (the system needs 2.10 or later).
    static constexpr SystemVersion kVersion{7, 10};
    static constexpr std::uint32_t kDataAreaSize = 0x10000;
    static constexpr long kPauseNanoseconds = 200'000'000;

    // ttyFd: the terminal the keys are read from and the screen is shown on, or
    // -1. crashRestore: the display's bytes that the crash path writes besides
    // the terminal's saved modes.
    explicit LinuxSystem(int ttyFd = -1, std::string crashRestore = {});
    // Without a controlling terminal the keys may come from one terminal
    // (standard input) and the screen go to another (standard output):
    // keyboardFd is put in raw mode, screenFd has its echo turned off.
    LinuxSystem(int keyboardFd, int screenFd, std::string crashRestore);
    ~LinuxSystem() override;
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    SystemVersion version() override { return kVersion; }
    std::uint32_t dataAreaSize() override { return kDataAreaSize; }
    // The executable's load address shifted right by four bits, low 16 bits: it
    // moves from run to run under address-space randomisation, as a load segment
    // would.
    std::uint16_t codeSegment() override;
    // About a fifth of a second; an interrupting signal cuts it short, any other
    // (a resize) does not.
    void pause() override;
    // The first interrupting signal received; else SIGHUP once the keyboard has
    // found the terminal gone (its read ended), whether or not a SIGHUP came.
    int interruptingSignal() override;
    // The signal handlers' word: a terminal that went away is seen by
    // interruptingSignal() alone.
    const volatile int* interruptionWord() override;
    // How to tell that the keyboard's terminal has gone away.
    void watchTerminal(std::function<bool()> terminalGone) {
        terminalGone_ = std::move(terminalGone);
    }
    // Raw mode on the terminal when the keys come from it (and then
    // keyboardTaken is called), its echo off when they come from a redirected
    // standard input; nothing without a terminal or when the modes are set.
    void takeOverConsole(KeySource keys) override;
    // The terminal's modes back; also done by the destructor.
    void giveBackConsole() override;

    bool rawMode() const;
    bool echoOff() const;

    // Told when the run reads its keys from the terminal, in raw mode, with what was
    // typed before it.
    std::function<void(const CookedTypeAhead& typedBefore)> keyboardTaken;

private:
    int keyboardFd_;
    int screenFd_;
    std::string crashRestore_;
    std::unique_ptr<TerminalMode> mode_;
    std::function<bool()> terminalGone_;
};

}  // namespace velmor
