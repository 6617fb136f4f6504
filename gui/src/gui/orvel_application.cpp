#include "gui/orvel_application.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include "gui/session_window.h"
#include "gui/viewer_windows.h"

namespace {

// The socket pair between the handler (which writes the signal's number to the first end) and the GUI
// thread (which watches the second). Made once; both ends stay open until the process ends.
std::array<int, 2> signal_sockets{-1, -1};

// Reads what the handler wrote, then asks every window to close. A main window that has never been
// shown is still being made: it loads its script in its constructor, whose event handling reads the
// socket too, so it is asked once it shows, or the request would be lost and the program would run on.
void handle_recorded_signals()
{
    std::array<char, 64> buffer{};
    while (::read(signal_sockets[1], buffer.data(), buffer.size()) > 0) {}
    Corvane::GUI::close_all_windows();
    for (QWidget* const widget : QApplication::topLevelWidgets()) {
        auto* const window = qobject_cast<Corvane::GUI::SessionWindow*>(widget);
        if (window != nullptr && !window->isVisible() && !window->testAttribute(Qt::WA_WState_ExplicitShowHide))
            window->close_when_shown();
    }
}

bool make_signal_sockets()
{
    if (signal_sockets[0] >= 0)
        return true;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    signal_sockets = {sockets[0], sockets[1]};
    auto* const notifier = new QSocketNotifier(signal_sockets[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { handle_recorded_signals(); });
    return true;
}

} // namespace

void signal_canceller(int signal_number)
{
    int const saved_errno = errno;
    char const byte = static_cast<char>(signal_number);
    // A full socket already holds a request that has not been handled: dropping this one loses nothing.
    [[maybe_unused]] ssize_t const written = ::write(signal_sockets[0], &byte, 1);
    errno = saved_errno;
}

void setup_kill_handler()
{
    if (!make_signal_sockets())
        return;
    for (int const signal_number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = signal_canceller;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = 0;
        ::sigaction(signal_number, &handler, nullptr);
    }
}

namespace Corvane::GUI {

// Each window is asked on its own: QApplication::closeAllWindows stops at the first window that asks to
// wait (one still shutting its checks down), which left the windows after it open for good.
void close_all_windows()
{
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible())
            windows.emplace_back(widget);
    for (QPointer<QWidget> const& window : windows)
        if (window != nullptr)
            window->close();
}

OrvelApplication::OrvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setup_kill_handler();
    install_viewer_openers();
}

OrvelApplication::~OrvelApplication() = default;

} // namespace Corvane::GUI
