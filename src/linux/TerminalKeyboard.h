#pragma once
// The keyboard of a terminal: the bytes read from its descriptor, decoded into PC keys.
//
// The terminal is never read past the run's last key: what is typed after it (the next
// command for the shell) must stay in the terminal's queue. So the keyboard reads one byte
// at a time: a blocking read of one byte where it waits for a key, and a look (poll with
// no timeout) and a read of one byte each while keys are waiting, which is how the line
// editor's group rule still sees all that waits. At typing speed a character costs three
// system calls: its read, the look that finds nothing more, and the refresh's write. Only
// discardTypedAhead(), which drops what waits by design, reads in blocks.
//
// The descriptor stays blocking (it is shared with the shell, so O_NONBLOCK is never set).
// Should another process have made it non-blocking (standard input, when there is no
// controlling terminal, is shared that way), a read that finds nothing (EAGAIN) is followed
// by a wait for the next byte (ppoll), as the blocking read would wait; the signals that end
// the read end that wait the same way.
// A lone ESC is given kEscapeWaitMilliseconds (a poll) to be followed by the rest of a
// sequence; then it is the Esc key. A sequence or string that has started is waited for to
// its end, however long (the blocking read); an interruption or a hang-up still ends that
// wait.
//
// The interruption: once interruptSignal() reports a signal, keyWaiting() is true and
// readKey() gives kCtrlBreak, before any key typed ahead. A signal ends a blocking read (the
// handlers are installed without SA_RESTART), and one that arrives after the flags were
// tested but before the read began finds the terminal's reads switched to return at once
// (setKeyboardWake); the keyboard switches them back. Other signals, such as a resize, end
// the wait only for the moment: the keyboard calls beforeWait again and goes on waiting.
//
// The hang-up: a read that reports the end (0 bytes) or an error (EIO, ENXIO when the
// terminal has gone away) means no key can come any more. The keys decoded before it are
// still given out; after them readKey() gives kCtrlBreak at once, every time, and
// keyWaiting() is true.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Keyboard.h"
#include "terminal/KeyDecoder.h"

namespace velmor {

// The bytes typed before the run took the terminal, still waiting to be read when raw mode
// was set: the terminal's cooked modes (the ones saved) translated them as they were typed.
struct CookedTypeAhead {
    std::size_t bytes = 0;
    // ICRNL was on (and IGNCR off): the Enter typed then (CR) waits as an LF.
    bool enterAsLineFeed = false;
};

// The keyboard's system calls, so a test can count them (or cut in between).
class KeyboardCalls {
public:
    virtual ~KeyboardCalls() = default;
    virtual int poll(pollfd* entry, int timeoutMilliseconds);
    // A wait with no end for the entry's events (ppoll), with the given signal mask while
    // it waits.
    virtual int waitWithMask(pollfd* entry, const sigset_t* mask);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual int getModes(int fd, termios* modes);
    virtual int setModes(int fd, const termios* modes);  // TCSANOW
    // The calls themselves.
    static KeyboardCalls& system();
};

class TerminalKeyboard : public Keyboard {
public:
    static constexpr int kEscapeWaitMilliseconds = 50;
    // How long the end waits for answers the terminal still owes.
    static constexpr int kAnswerWaitMilliseconds = 200;
    static constexpr std::size_t kDiscardBlock = 256;

    // Reads from ttyFd, which it does not own and does not close.
    explicit TerminalKeyboard(int ttyFd, KeyboardCalls& calls = KeyboardCalls::system());

    bool keyWaiting() override;
    PcKey readKey() override;
    // Drops the decoded keys and whatever bytes are readable without waiting (a lone ESC
    // among them after its short wait). The terminal's answers among them still count, and
    // a sequence or string cut by the discard stays whole: its rest does not become keys.
    void discardTypedAhead() override;

    // The run is over, but the terminal still owes answers: reads until answered() says
    // they are in, for kAnswerWaitMilliseconds at most, so that they do not land in the
    // shell. Keys read meanwhile are dropped.
    void awaitAnswers(const std::function<bool()>& answered);

    // Whether the terminal has gone away (see above).
    bool hungUp() const { return hungUp_; }

    // The first bytes still to be read were typed before raw mode: they are read back as
    // the keys they were typed as (an LF that ICRNL made of Enter is Enter again; every
    // other byte is as it was typed). Keys typed in raw mode come as the terminal sends
    // them, so an LF there is Ctrl+Enter.
    void typedBeforeRawMode(CookedTypeAhead typed) { cooked_ = typed; }

    // Called right before readKey() blocks with no end in sight (not before the short wait
    // after an ESC): the display brings the screen up to date there.
    std::function<void()> beforeWait;
    // Called with each answer of the terminal as it is read.
    std::function<void(const TerminalReport&)> onReport;

private:
    enum class Wait : std::uint8_t { ready, timedOut, interrupted, closed };

    // A poll of the terminal: with 0, a look at what is there.
    Wait waitForInput(int timeoutMilliseconds);
    // One byte (or the rest of a UTF-8 character) read and fed to the decoder, blocking when
    // none is there; a read ended by a signal, or made to return at once by one, is
    // Wait::interrupted.
    Wait readNext();
    // The wait of a read that found a non-blocking descriptor empty: until a byte (or the
    // end) can be read, or a signal that would have ended the blocking read.
    Wait waitForByte();
    void readsWaitAgain();
    // The short wait after a lone ESC: the next byte, or the Esc key.
    void settleEscape();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void noteHangUp();
    bool interrupted() const;

    int fd_;
    KeyboardCalls& calls_;
    KeyDecoder decoder_;
    bool hungUp_ = false;
    // The last look or wait found nothing, and nothing has been read since: readKey may
    // block without looking first. Once set by the short wait after an ESC, keyWaiting()
    // may also answer without looking.
    bool lookedEmpty_ = false;
    bool waitedEmpty_ = false;
    // What is left to read of the bytes typed before raw mode.
    CookedTypeAhead cooked_;
};

}  // namespace velmor
