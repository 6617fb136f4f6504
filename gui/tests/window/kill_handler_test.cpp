// Termination signals: SIGINT, SIGHUP, SIGTERM and SIGQUIT close all main windows through the GUI
// thread (one not yet shown once it shows, and no other window), a storm of signals while windows close
// is harmless, and a signal ignored at start stays so.
#include <csignal>
#include <cstdlib>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "core/input/interactive_session.h"
#include "gui/orvel_application.h"
#include "gui/widgets/mini_assertion.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;

char const* const child_variable = "CORVANE_KILL_HANDLER_CHILD";

class KillHandlerTest : public Testing::WindowTest {
protected:
    KillHandlerTest() { setup_kill_handler(); }

    bool all_closed() const { return live_windows() == 0; }
};

TEST_F(KillHandlerTest, SigtermClosesEveryMainWindow)
{
    make_window();
    make_window();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(handle_events_until([&] { return all_closed(); }));
}

// A main window still being made when the signal is read closes once it shows; another window not yet
// shown then (a dialog on its way, a viewer) is left alone.
TEST_F(KillHandlerTest, OnlyAMainWindowNotYetShownClosesOnceShown)
{
    make_window();
    SessionWindow& waiting = make_window(false);
    QPointer<SessionWindow> const waiting_guard(&waiting);
    QWidget other;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // The shown window closes when the signal is handled; the waiting one is not closed yet.
    ASSERT_TRUE(handle_events_until([&] { return all_closed(); }));
    EXPECT_FALSE(waiting_guard.isNull());

    other.show();
    waiting.show();
    EXPECT_TRUE(handle_events_until([&] { return all_closed(); }));
    // Whatever a queued close would do has happened once a later queued call has run.
    bool handled = false;
    QMetaObject::invokeMethod(
        qApp, [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(handle_events_until([&] { return handled; }));
    EXPECT_TRUE(other.isVisible());
}

TEST_F(KillHandlerTest, AThousandSigintsWhileWindowsCloseCauseNoHarm)
{
    SessionWindow& busy = open_window(QStringLiteral("slow.csp"));
    make_window();
    QSharedPointer<InteractiveAssertion> const slow = busy.session().assertions()[0];
    assertion_rows(busy)[0]->runAssertionButton->click();
    ASSERT_TRUE(handle_events_until([&] { return slow->status() == InteractiveAssertion::Checking; }));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(std::raise(SIGINT), 0);
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(handle_events_until([&] { return all_closed(); }, 60000));
    EXPECT_TRUE(slow->canceller().cancelled());
}

// Run by the next test in a program of its own, started with SIGHUP ignored.
TEST_F(KillHandlerTest, ChildProgramWithHangUpIgnored)
{
    if (std::getenv(child_variable) == nullptr)
        GTEST_SKIP() << "run by IgnoredHangUpStaysIgnored";
    make_window();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    // Whatever the signal brought about has happened once the socket's notice has been handled.
    bool handled = false;
    QMetaObject::invokeMethod(
        qApp, [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(handle_events_until([&] { return handled; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(live_windows(), 1);
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    // The others were installed.
    ASSERT_EQ(std::raise(SIGQUIT), 0);
    EXPECT_TRUE(handle_events_until([&] { return all_closed(); }));
}

TEST(KillHandler, IgnoredHangUpStaysIgnored)
{
    if (std::getenv(child_variable) != nullptr)
        GTEST_SKIP();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(child_variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The shell ignores SIGHUP, and the program it becomes inherits that.
    child.start(QStringLiteral("/bin/sh"),
                {"-c", "trap '' HUP; exec \"$0\" --gtest_filter=KillHandlerTest.ChildProgramWithHangUpIgnored",
                 QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    QString const output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace Corvane::GUI
