#pragma once
// Every wait of a run, in one place: one poll over what the run waits for, the
// descriptor on which the run's signals arrive (the one way a signal wakes a
// wait) and, while a write waits and the keys come from the terminal, the
// terminal's keys. The descriptors the run writes that could make a write wait
// are its own and non-blocking, so a write never waits inside the system: it
// waits here, where the keyboard and the signals can end it.
//
// What the signals mean here:
//   the ending signals (SIGINT, SIGTERM, SIGHUP and every other signal whose
//   default action ends the process from outside): the first one is noted; it
//   ends the wait at hand and every wait after it, at once.
//   SIGWINCH: the session repaints the screen; an input wait shows it at once.
//   SIGTSTP: the session gives the terminal back and the process stops; SIGCONT
//   (also after a stop it did not see coming) takes the terminal again.
#include <poll.h>

#include <cstdint>

namespace velmor {

class SignalSource;

// The calls the waits make, so that a test can give them a clock and a terminal
// of its own.
class WaitCalls {
public:
    virtual ~WaitCalls() = default;
    virtual int poll(pollfd* entries, nfds_t count, int timeoutMilliseconds);
    // Milliseconds of a clock that only goes forward.
    virtual long milliseconds();
    static WaitCalls& system();
};

// What the waits hand to the terminal's session when its signals come.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // The terminal changed size: the next frame repaints it.
    virtual void resized() = 0;
    // SIGTSTP: the terminal given back, the process stopped, and the terminal
    // taken again once the process goes on.
    virtual void stop() = 0;
    // SIGCONT: the terminal taken again (the shell may have set its own modes).
    virtual void continued() = 0;
    // An input wait is under way and the screen has changed: show it now.
    virtual void showScreen() = 0;
};

// The keyboard, which reads what is typed while a write waits: the keys belong
// to the run.
class TypedWhileWriting {
public:
    virtual ~TypedWhileWriting() = default;
    // The terminal the keys come from.
    virtual int keyDescriptor() const = 0;
    enum class Typed : std::uint8_t { keys, interruption, terminalGone };
    // Reads what the terminal holds into the keyboard's keys: Typed::interruption
    // when Ctrl+C is among them, Typed::terminalGone when no key can come any more.
    virtual Typed takeTyped() = 0;
};

enum class WaitEnd : std::uint8_t {
    ready,     // the descriptor is ready, or has ended: the read or write tells which
    timedOut,  // the time given has passed
    // An ending signal arrived, or had arrived before; or, while a write waited,
    // Ctrl+C was typed or the keyboard's terminal went away.
    interrupted,
};

class Waits {
public:
    // signals: where the run's signals arrive; nullptr when none are routed.
    explicit Waits(SignalSource* signals, WaitCalls& calls = WaitCalls::system());

    void attach(SessionEvents* session) { session_ = session; }
    void attach(TypedWhileWriting* keyboard) { keyboard_ = keyboard; }

    // Until fd is readable (or has ended), the time passes (-1: no end; 0: a look)
    // or an ending signal comes. fd -1 waits for the signals and the time alone.
    WaitEnd forInput(int fd, int timeoutMilliseconds);
    // Until fd takes bytes (or has failed), or the wait is interrupted.
    WaitEnd forOutput(int fd);
    // Reads the signals that have arrived, for the reads that never wait (a
    // regular file) and for the end of the run: one look, no wait.
    void lookForSignals();

    // The first ending signal that arrived, or 0.
    int endingSignal() const { return endingSignal_; }
    // The word endingSignal() reads, for a loop that looks before every byte.
    const volatile int* endingSignalWord() const { return &endingSignal_; }
    long milliseconds() { return calls_.milliseconds(); }

private:
    // Takes what the signal source holds; true when the screen changed.
    bool takeSignals();

    SignalSource* signals_;
    WaitCalls& calls_;
    SessionEvents* session_ = nullptr;
    TypedWhileWriting* keyboard_ = nullptr;
    volatile int endingSignal_ = 0;
};

}  // namespace velmor
