#pragma once

// How corvane turns an interrupt, hang-up, termination or quit signal, and on
// request the closure of its standard output, into an orderly cancellation.
// The signal handler function only sends one byte on a socket, without ever
// waiting; a monitor thread, on which the handler never runs, reads the
// socket, says why it cancels on standard error and cancels the program's
// canceller. Checks poll that canceller and stop.

#include <csignal>

#include <atomic>
#include <thread>

namespace Corvane {

class Canceller;

// One object per program, owned by main from start-up to shut-down. The
// monitor thread runs from construction to destruction; signal_raised and
// monitor_stdout may be called from any thread (signal_raised also from a
// signal handler).
class SignalHandler {
public:
    // The socket pair (the one made at process start, when there is one) and the monitor thread;
    // panics when no socket pair can be made.
    explicit SignalHandler(Canceller* canceller);
    // Stops and joins the monitor thread, then closes both sockets.
    ~SignalHandler();
    SignalHandler(SignalHandler const&) = delete;
    SignalHandler& operator=(SignalHandler const&) = delete;

    // Sends the signal number's low 8 bits, dropped when the socket is full (a
    // cancellation is then pending already); nothing else, so a signal handler may call it.
    void signal_raised(int signal);
    // From now on the closure of standard output cancels, once.
    void monitor_stdout();
    // The end that signals are written to.
    int sending_socket() const { return sending_socket_; }

    // The bytes the monitor thread understands besides signal numbers.
    static constexpr unsigned char stop_byte = 255;
    static constexpr unsigned char watch_stdout_byte = 254;

private:
    void monitor_signals();

    Canceller* canceller_;
    int sending_socket_ = -1;
    int receiving_socket_ = -1;
    std::thread monitor_thread_;
};

// The sending socket that signal_canceller writes to; -1 while no handler is
// installed. main stores it after making the handler and clears it before
// destroying the handler, so the signal handler function never touches a
// destroyed object: it only reads this and calls send.
extern std::atomic<int> signal_socket;
static_assert(std::atomic<int>::is_always_lock_free);

// The function installed for the four signals.
void signal_canceller(int signal);
// Run at the program's first instruction, before any library starts up: makes the socket pair that the
// handler made later takes over, installs the dispositions and unblocks the four signals (a parent may
// have held one back across the start), so that a signal during start-up is kept and cancels the run
// as soon as the monitor thread reads it. Without a socket pair it does nothing and the handler makes
// its own. A standard descriptor closed at the start is first held by the null device (opened so that
// using it still fails), so that neither the pair nor a file opened later takes its place.
void handle_signals_from_process_start();
// Installs signal_canceller for SIGINT, SIGHUP, SIGTERM and SIGQUIT, except
// those ignored when the program started, and ignores SIGPIPE.
void setup_kill_handler();
// Blocks the four signals on the calling thread (and so on the threads it starts), once the monitor
// thread, which takes them, runs: the main thread's system calls are then never interrupted by them,
// and a write of the report that waits for a slow reader is not cut short. Child processes start with
// them unblocked.
void hold_back_signals();

// While it lives, the calling thread takes the four signals again, so that they interrupt a read that
// waits for input (standard input from a terminal). One thread.
class SignalsLetThrough {
public:
    SignalsLetThrough();
    ~SignalsLetThrough();
    SignalsLetThrough(SignalsLetThrough const&) = delete;
    SignalsLetThrough& operator=(SignalsLetThrough const&) = delete;

    // Whether one of the four signals arrived since construction, on any thread: the read it interrupted
    // ended as if at the end of its input, before the monitor thread may have cancelled.
    bool interrupted() const;

private:
    sigset_t previous_;
    unsigned int signals_before_;
};

} // namespace Corvane
