#pragma once
// The keyboard of a terminal: the bytes read from its descriptor, decoded into PC keys.
//
// The terminal is never read past the run's last key: what is typed after it (the next
// command for the shell) must stay in the terminal's queue. So the keyboard reads one
// byte at a time where it waits for a key, and looks (a poll with no timeout) before it
// reads while keys are waiting, which is how the line editor's group rule still sees
// all that waits. At typing speed a character costs four system calls: the look that
// finds nothing more, the refresh's write, the wait (which a signal ends too), and the
// read. Only the discard of keys typed ahead, which drops what waits by design, and
// the keys typed while a write waits, which belong to the run, are read in blocks.
//
// A lone ESC is given kEscapeWaitMilliseconds of the waits' clock to be followed by the
// rest of a sequence; then it is the Esc key (a lone string introducer the key with no
// meaning). A sequence or string that has started is waited for to its end, however
// long; an ending signal or a hang-up still ends that wait.
//
// An ending signal: keyWaiting() is true and readKey() gives kCtrlBreak, before any key
// typed ahead. The hang-up: a read that reports the end (0 bytes) or an error (EIO, ENXIO
// when the terminal has gone away) means no key can come any more. The keys decoded
// before it are still given out; after them readKey() gives kCtrlBreak at once, every
// time, and keyWaiting() is true.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Keyboard.h"
#include "posix/TerminalAnswers.h"
#include "posix/Waits.h"
#include "terminal/KeyDecoder.h"

namespace velmor {

// The keyboard's read, so a test can script what the terminal holds.
class KeyboardCalls {
public:
    virtual ~KeyboardCalls() = default;
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    static KeyboardCalls& system();
};

// Whether the keyboard's descriptor waits in a read: the run's own terminal is opened
// non-blocking, so the rest of a key that has started is read at once, and a read that
// finds nothing is followed by a wait; standard input, shared with the shell, may block,
// and is read only once a poll says it holds something.
enum class ReadsWait : std::uint8_t { never, mayWait };

class TerminalKeyboard final : public Keyboard,
                               public TypedWhileWriting,
                               public TerminalAnswerReader {
public:
    static constexpr int kEscapeWaitMilliseconds = 50;
    // How long the end waits for answers the terminal still owes.
    static constexpr int kAnswerWaitMilliseconds = 200;
    static constexpr std::size_t kBlock = 256;

    // Reads from fd, which it does not own and does not close, through the run's
    // waits; terminalKeys: the key strings of the terminal's entry.
    TerminalKeyboard(int fd, Waits& waits, std::span<const KeyString> terminalKeys = {},
                     ReadsWait reads = ReadsWait::mayWait,
                     KeyboardCalls& calls = KeyboardCalls::system());

    // The screen the terminal's answers go to (the cursor style it reported).
    void answersTo(TerminalQuestions* screen) { screen_ = screen; }

    bool keyWaiting() override;
    PcKey readKey() override;
    // Drops the decoded keys and whatever bytes are readable without waiting (a lone ESC
    // among them after its short wait). The terminal's answers among them still count, and
    // a sequence or string cut by the discard stays whole: its rest does not become keys.
    void discardTypedAhead() override;

    // The run is over, but the terminal still owes answers: reads until the screen has
    // them, for kAnswerWaitMilliseconds at most, so that they do not land in the shell.
    // Keys read meanwhile are dropped.
    void awaitAnswers() override;

    // Whether the terminal has gone away.
    bool hungUp() const { return hungUp_; }

    // While a write waits.
    int keyDescriptor() const override { return hungUp_ ? -1 : fd_; }
    Typed takeTyped() override;

private:
    enum class Read : std::uint8_t { bytes, nothing, ended };

    // One byte (or the rest of a UTF-8 character) read and fed to the decoder.
    Read readNext();
    // The rest of a key that has started, read at once where a read never waits: a
    // sequence's bytes come together, and a poll before each would double the calls.
    bool readRestAtOnce();
    // The short wait after a lone ESC: the next byte, or the Esc key.
    void settleEscape();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void noteHangUp();
    bool interrupted() const { return waits_.endingSignal() != 0; }

    int fd_;
    Waits& waits_;
    ReadsWait reads_;
    KeyboardCalls& calls_;
    KeyDecoder decoder_;
    TerminalQuestions* screen_ = nullptr;
    bool hungUp_ = false;
    // The last look or read found nothing, and nothing has been read since: readKey may
    // wait without looking first.
    bool lookedEmpty_ = false;
};

}  // namespace velmor
