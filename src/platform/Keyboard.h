#pragma once
// The keyboard as the firmware's enhanced keyboard service shows it: keys with a
// character code and a scan code, a test whether a key is waiting that leaves it
// waiting, a read that waits, and the flush of keys typed ahead.
#include <cstdint>

namespace velmor {

struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The empty key (no character, no scan code) is what the keyboard gives for
// Ctrl+Break. An interruption by a signal arrives as this key too.
inline constexpr PcKey kCtrlBreak{0, 0};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Whether a key is waiting; the key stays waiting. Never blocks for long
    // (at most the short wait that tells a lone Esc from a sequence).
    virtual bool keyWaiting() = 0;
    // The next key; waits until there is one.
    virtual PcKey readKey() = 0;
    // Drops every key typed ahead.
    virtual void discardTypedAhead() = 0;
};

}  // namespace velmor
