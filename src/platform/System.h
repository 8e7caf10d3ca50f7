#pragma once
// What the run frame asks of the machine besides the display, the keyboard, the
// standard streams and the disk: the system version, the memory for the data
// area, the code's load segment, a pause, and interruptions by signals.
#include <cstdint>

namespace velmor {

// Where the run's keys come from: the terminal (read raw), or a redirected
// standard input.
enum class KeySource : std::uint8_t { terminal, redirected };

struct SystemVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
};

class System {
public:
    virtual ~System() = default;
    virtual SystemVersion version() = 0;
    // Bytes that the system grants the data area (at most 64 KB are asked for).
    virtual std::uint32_t dataAreaSize() = 0;
    // The code module's load address shifted right by four bits, low 16 bits.
    virtual std::uint16_t codeSegment() = 0;
    // The short pause before the return prompt's key wait.
    virtual void pause() = 0;
    // The signal that interrupted the run (SIGINT, SIGTERM, SIGHUP), or 0.
    virtual int interruptingSignal() = 0;
    // The word in which interruptingSignal() finds an interrupting signal: 0
    // until one arrives. A loop that takes many bytes at once reads it before
    // each one, where a call of interruptingSignal() per byte would cost more
    // than the byte itself; when it turns nonzero the loop stops and leaves the
    // rest to interruptingSignal(), which alone also tells what else ends the
    // run (a terminal gone away). nullptr: there is no such word, and every
    // byte is read by itself, with interruptingSignal() before each.
    virtual const volatile int* interruptionWord() { return nullptr; }
    // The terminal taken over for the run (raw keyboard only when the keys come
    // from it) and given back at its end.
    virtual void takeOverConsole(KeySource keys) { (void)keys; }
    virtual void giveBackConsole() {}
};

}  // namespace velmor
