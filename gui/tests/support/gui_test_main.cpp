// main() of every GUI test program: a defined environment, then the QApplication, then the tests.
//
// - QT_QPA_PLATFORM is "offscreen" unless already set (the X11 programs get "xcb" from CTest and run
//   under xvfb-run);
// - XDG_CONFIG_HOME (where QSettings keeps the settings) and XDG_RUNTIME_DIR are a fresh empty folder
//   of this run, removed at the end: no test reads or changes the user's settings;
// - LANG is C.UTF-8 and no LC_ variable is set, so texts are UTF-8 and numbers are unformatted;
//   tests of digit grouping choose en_US.UTF-8 themselves;
// - the application's organisation and name are set, so that a default QSettings has a file.
// Listing the tests (--gtest_list_tests, as CTest's discovery does) makes no application. The offscreen
// platform's note that it cannot propagate size hints, which every shown window causes, is dropped.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
        qt_message_handler = qInstallMessageHandler(drop_offscreen_notes);
        QApplication application(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Corvane"));
        QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
        result = RUN_ALL_TESTS();
        // Objects whose deletion was posted (executors, deleteLater) go before the application.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QDir(QString::fromLocal8Bit(run_folder.c_str())).removeRecursively();
    return result;
}
