#include "signal_handler.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>

#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace Corvane {

std::atomic<int> signal_socket{-1};

namespace {

// The socket pair made at process start, before any library starts up, until the handler takes it.
int early_sockets[2] = {-1, -1};

// How many times signal_canceller has run; SignalsLetThrough compares it.
std::atomic<unsigned int> signals_caught{0};
static_assert(std::atomic<unsigned int>::is_always_lock_free);

// The signals that cancel.
constexpr int cancelling_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// MSG_NOSIGNAL: a socket whose other end is gone must not raise SIGPIPE.
void send_byte(int socket, unsigned char byte)
{
    (void)send(socket, &byte, 1, MSG_NOSIGNAL);
}

// Never waits, so that a signal handler never blocks: a full socket already
// holds bytes that cancel, so a byte dropped then changes nothing.
void send_signal_byte(int socket, unsigned char byte)
{
    (void)send(socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Writes the reason straight to the descriptor of standard error. The standard
// streams take locks (and writing to std::cerr first flushes std::cout, which
// waits for standard output's reader); a thread that a signal interrupted may
// hold them, and the main thread holds them while the report waits for its
// reader: the monitor thread must be able to cancel meanwhile.
void cancel_with(Canceller* canceller, std::string const& reason)
{
    std::string const line = "Cancelling due to " + reason + "\n";
    for (std::size_t written = 0; written < line.size();) {
        ssize_t const n = write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    if (canceller)
        canceller->cancel();
}

} // namespace

SignalHandler::SignalHandler(Canceller* canceller) : canceller_(canceller)
{
    // Signals that arrived since the process started wait in the pair made then; the monitor thread reads them first.
    int sockets[2] = {early_sockets[0], early_sockets[1]};
    early_sockets[0] = early_sockets[1] = -1;
    if (sockets[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        panic("Could not create a pair of sockets for cancellation");
    sending_socket_ = sockets[0];
    receiving_socket_ = sockets[1];
    monitor_thread_ = std::thread([this] { monitor_signals(); });
}

SignalHandler::~SignalHandler()
{
    send_byte(sending_socket_, stop_byte);
    monitor_thread_.join();
    close(sending_socket_);
    close(receiving_socket_);
}

void SignalHandler::signal_raised(int signal)
{
    send_signal_byte(sending_socket_, static_cast<unsigned char>(signal & 0xff));
}

void SignalHandler::monitor_stdout()
{
    send_byte(sending_socket_, watch_stdout_byte);
}

void SignalHandler::monitor_signals()
{
    // This thread takes the signals that the main thread and the threads it starts from now on hold back
    // (hold_back_signals): a signal there would fail a system call in the middle of the report, such as
    // a write to a pipe whose reader is slow, which loses the rest of the document. Here it only
    // interrupts the wait, which is repeated.
    sigset_t signals;
    sigemptyset(&signals);
    for (int const signal : cancelling_signals)
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    bool watching_stdout = false;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(receiving_socket_, &ready);
        if (watching_stdout)
            FD_SET(STDOUT_FILENO, &ready);
        int const result = select(std::max(receiving_socket_, STDOUT_FILENO) + 1, &ready, nullptr, nullptr, nullptr);
        if (result == -1 && errno == EINTR)
            continue;
        if (result == -1)
            system_error("SignalHandler::monitor_signals: unexpect error in select", errno);
        if (result != 1 && result != 2)
            panic("SignalHandler::monitor_signals: Unexpected return value from select");
        if (FD_ISSET(receiving_socket_, &ready)) {
            unsigned char byte = 0;
            ssize_t const received = recv(receiving_socket_, &byte, 1, 0);
            if (received == 1 && byte == stop_byte)
                return;
            if (received == 1 && byte == watch_stdout_byte)
                watching_stdout = true;
            else if (received == 1)
                cancel_with(canceller_, "Unknown");
        }
        if (watching_stdout && FD_ISSET(STDOUT_FILENO, &ready)) {
            cancel_with(canceller_, "stdout being closed.");
            watching_stdout = false;
        }
    }
}

void signal_canceller(int signal)
{
    signals_caught.fetch_add(1);
    int const socket = signal_socket.load();
    if (socket < 0)
        return;
    int const saved_errno = errno;
    send_signal_byte(socket, static_cast<unsigned char>(signal & 0xff));
    errno = saved_errno;
}

namespace {

sigset_t held_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int const signal : cancelling_signals)
        sigaddset(&signals, signal);
    return signals;
}

// A child process (ssh, a probe of the MPI installation) starts with the signals as a program expects
// them; only async-signal-safe calls here.
void release_held_signals_in_child()
{
    sigset_t const signals = held_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

} // namespace

void hold_back_signals()
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &release_held_signals_in_child); });
    sigset_t const signals = held_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

SignalsLetThrough::SignalsLetThrough() : signals_before_(signals_caught.load())
{
    sigset_t const signals = held_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, &previous_);
}

bool SignalsLetThrough::interrupted() const
{
    return signals_caught.load() != signals_before_;
}

SignalsLetThrough::~SignalsLetThrough()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {

// A standard descriptor that the program was started without (as "corvane ... >&-" does) would be the
// first one the process opens: the socket pair below, which would then take the report as signals, or
// later a file. Each closed one is held by the null device, opened for the other direction only, so
// that using it still fails as on a closed descriptor ("Bad file descriptor").
void hold_closed_standard_descriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        int const held = open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor)
            close(held);
    }
}

} // namespace

void handle_signals_from_process_start()
{
    hold_closed_standard_descriptors();
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return;
    early_sockets[0] = sockets[0];
    early_sockets[1] = sockets[1];
    signal_socket.store(sockets[0]);
    setup_kill_handler();
    // A signal that a parent held back for the program (blocked across its start) arrives now.
    sigset_t handled;
    sigemptyset(&handled);
    for (int const signal : cancelling_signals)
        sigaddset(&handled, signal);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void setup_kill_handler()
{
    for (int const signal : cancelling_signals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = &signal_canceller;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignore.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace Corvane
