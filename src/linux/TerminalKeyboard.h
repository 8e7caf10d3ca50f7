#pragma once
// The keyboard of a terminal: the bytes read from its descriptor, decoded into PC keys.
//
// The descriptor stays blocking (it is shared with the shell, so O_NONBLOCK is never set);
// every wait is a poll, and every read follows a poll that said the descriptor is ready.
// Bytes are read in blocks of up to kReadBlock. A lone ESC or a partial sequence is given
// kEscapeWaitMilliseconds after its last byte to be completed; then it is settled (a lone
// ESC is the Esc key, a cut-off sequence is dropped).
//
// The interruption: once interruptSignal() reports a signal, keyWaiting() is true and
// readKey() gives kCtrlBreak, before any key typed ahead. A signal ends a blocking wait (the
// handlers are installed without SA_RESTART). Other signals, such as a resize, end the wait
// only for the moment: the keyboard calls beforeWait again and goes on waiting.
//
// The hang-up: a read that reports the end (0 bytes) or an error (EIO, ENXIO when the
// terminal has gone away) means no key can come any more. The keys decoded before it are
// still given out; after them readKey() gives kCtrlBreak at once, every time, and
// keyWaiting() is true.
#include <cstddef>
#include <functional>

#include "platform/Keyboard.h"
#include "terminal/KeyDecoder.h"

namespace velmor {

class TerminalKeyboard : public Keyboard {
public:
    static constexpr int kEscapeWaitMilliseconds = 50;
    static constexpr std::size_t kReadBlock = 256;

    // Reads from ttyFd, which it does not own and does not close.
    explicit TerminalKeyboard(int ttyFd);

    bool keyWaiting() override;
    PcKey readKey() override;
    // Drops the decoded keys, the pending part of a sequence, the terminal's input queue
    // (tcflush) and whatever bytes are still readable without waiting.
    void discardTypedAhead() override;

    // Whether the terminal has gone away (see above).
    bool hungUp() const { return hungUp_; }

    // Called right before readKey() blocks with no end in sight (not before the short wait
    // for the rest of a sequence): the display brings the screen up to date there.
    std::function<void()> beforeWait;

private:
    enum class Wait { ready, timedOut, interrupted, closed };

    Wait waitForInput(int timeoutMilliseconds);
    // One read of what is waiting, fed to the decoder; notes a hang-up.
    void readAvailable();
    void noteHangUp();
    bool interrupted() const;

    int fd_;
    KeyDecoder decoder_;
    bool hungUp_ = false;
};

}  // namespace velmor
