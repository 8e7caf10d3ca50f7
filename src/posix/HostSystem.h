#pragma once
// The run frame's view of the machine on a POSIX system.
#include <cstdint>

#include "platform/System.h"

namespace velmor {

class SystemParts;
class TerminalSession;
class Waits;

class HostSystem final : public System {
public:
    // A version that passes the start-up check (the system needs 2.10 or later).
    static constexpr SystemVersion kVersion{7, 10};
    static constexpr std::uint32_t kDataAreaSize = 0x10000;
    static constexpr int kPauseMilliseconds = 200;

    HostSystem(Waits& waits, TerminalSession& session, SystemParts& parts);

    SystemVersion version() override { return kVersion; }
    std::uint32_t dataAreaSize() override { return kDataAreaSize; }
    std::uint16_t codeSegment() override;
    // About a fifth of a second; an ending signal cuts it short, a resize does not.
    void pause() override;
    // The first ending signal received; else SIGHUP once the keyboard has found the
    // terminal gone (its read ended), whether or not a SIGHUP came: the end is then the
    // one of a signal (no return prompt, the process ends by SIGHUP alone), not the one
    // of a Ctrl+C typed by someone who is there.
    int interruptingSignal() override;
    const volatile int* interruptionWord() override;
    void takeOverConsole(KeySource keys) override;
    void giveBackConsole() override;

private:
    Waits& waits_;
    TerminalSession& session_;
    SystemParts& parts_;
};

}  // namespace velmor
