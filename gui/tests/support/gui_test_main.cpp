// main() of every GUI test program: a defined environment, then the QApplication, then the tests.
//
// - QT_QPA_PLATFORM is "offscreen" unless already set (the X11 programs get "xcb" from CTest and run
//   under xvfb-run);
// - XDG_CONFIG_HOME (where QSettings keeps the settings) and XDG_RUNTIME_DIR are a fresh empty folder
//   of this run, removed at the end: no test reads or changes the user's settings;
// - LANG is C.UTF-8 and no LC_ variable is set, so texts are UTF-8 and numbers are unformatted;
//   tests of digit grouping choose en_US.UTF-8 themselves;
// - the application's organisation and name are set, so that a default QSettings has a file;
// - with CORVANE_GUI_TEST_SCREEN set to a size such as 1280x800, the program runs on an X server of its
//   own (Xvfb, 24 bits, 96 dots per inch) whose one screen has that size, on the xcb platform with no
//   OpenGL integration and no D-Bus session bus: the windows' opening sizes are judged against a
//   screen of known size, also where the test command runs no server. The server ends with the
//   program, however it ends.
// Listing the tests (--gtest_list_tests, as CTest's discovery does) makes no application. The offscreen
// platform's note that it cannot propagate size hints, which every shown window causes, is dropped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QtGlobal>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// The LC_ variables of the environment, which would override LANG.
std::vector<std::string> locale_variables()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const text(*entry);
        if (text.starts_with("LC_"))
            names.push_back(text.substr(0, text.find('=')));
    }
    return names;
}

// A fresh folder for this run's settings and run-time files; empty when none could be made.
std::string make_run_folder()
{
    char const* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-gui-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// An X server of the program's own, started by start_own_display; 0 when there is none.
pid_t own_display_server = 0;

// Starts Xvfb with one screen of the size ("1280x800"), waits until it names its display (at most 30
// seconds) and points DISPLAY at it; false when it did not start.
bool start_own_display(std::string const& size)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    std::string const display_fd = std::to_string(ends[1]);
    std::string const screen = size + "x24";
    std::vector<char const*> arguments{"Xvfb",     "-displayfd", display_fd.c_str(), "-screen", "0",
                                       screen.c_str(), "-dpi", "96", "-nolisten", "tcp", nullptr};
    int const null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t const program = ::getpid();
    // Made here alone, before any thread: the server is told to end when the program does, also when
    // the program dies by a signal or aborts without coming back through main.
    own_display_server = null_device < 0 ? -1 : ::fork();
    if (own_display_server == 0) {
        // The write end stays open in the server (no close-on-exec); its chatter goes.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != program ||
            ::fcntl(ends[1], F_SETFD, 0) != 0 || ::dup2(null_device, STDOUT_FILENO) < 0 ||
            ::dup2(null_device, STDERR_FILENO) < 0)
            ::_exit(127);
        ::execvp("Xvfb", const_cast<char* const*>(arguments.data()));
        ::_exit(127);
    }
    if (null_device >= 0)
        ::close(null_device);
    ::close(ends[1]);
    std::string number;
    if (own_display_server > 0) {
        pollfd readable{ends[0], POLLIN, 0};
        char character = 0;
        while (::poll(&readable, 1, 30000) > 0 && ::read(ends[0], &character, 1) == 1 && character != '\n')
            number += character;
    } else {
        own_display_server = 0;
    }
    ::close(ends[0]);
    if (number.empty())
        return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The server has no session bus: without an address the D-Bus library would try to start one for
    // the display when the platform theme asks for it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // The windows draw without OpenGL. Qt's GLX integration would load the system's Mesa driver into
    // the program and unload it at the end, and blocks still held through the driver's own data then
    // look leaked to LeakSanitizer, with no module left to name them by.
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    return true;
}

void stop_own_display()
{
    if (own_display_server == 0)
        return;
    ::kill(own_display_server, SIGTERM);
    ::waitpid(own_display_server, nullptr, 0);
    own_display_server = 0;
}

QtMessageHandler qt_message_handler = nullptr;

void drop_offscreen_notes(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qt_message_handler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    char const* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0')
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (std::string const& name : locale_variables())
        ::unsetenv(name.c_str());
    ::setenv("LANG", "C.UTF-8", 1);
    std::string const run_folder = make_run_folder();
    if (run_folder.empty()) {
        std::perror("Cannot make a folder for the test's settings");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", (run_folder + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run_folder.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result;
    if (::testing::GTEST_FLAG(list_tests)) {
        result = RUN_ALL_TESTS();
    } else {
        char const* const screen = std::getenv("CORVANE_GUI_TEST_SCREEN");
        if (screen != nullptr && *screen != '\0' && !start_own_display(screen)) {
            std::fprintf(stderr, "Cannot start an X server (Xvfb) with a screen of %s\n", screen);
            stop_own_display();
            QDir(QString::fromLocal8Bit(run_folder.c_str())).removeRecursively();
            return 1;
        }
        qt_message_handler = qInstallMessageHandler(drop_offscreen_notes);
        QApplication application(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Corvane"));
        QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
        result = RUN_ALL_TESTS();
        // Objects whose deletion was posted (deleteLater) go before the application.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    stop_own_display();
    QDir(QString::fromLocal8Bit(run_folder.c_str())).removeRecursively();
    return result;
}
