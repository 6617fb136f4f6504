/*
 * Gives each window test a temporary folder of scripts, cleared window settings and main windows
 * that are followed until the test ends. Windows made or adopted here are held by QPointer, so a
 * test may destroy one early without leaving a dangling entry. Teardown cancels the work of every
 * session, closes the windows, handles events until they are hidden and the thread pools idle, and
 * only then deletes them. The remaining helpers read a window's rows and console as plain values
 * that a test can compare.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLayoutItem>
#include <QSettings>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>

#include "dialogs.h"
#include "core/input/assertion_queue.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/options.h"
#include "core/solarized_light_theme.h"
#include "gui/widgets/console_highlighter.h"
#include "gui/widgets/mini_assertion.h"

namespace Corvane::GUI::Testing {

namespace {

// Tests work on copies because some of them append to a script. QFile::copy does not overwrite, so
// a name found in both source folders keeps the content copied first.
void copy_scripts(QString const& from, QTemporaryDir const& to)
{
    QDir const source(from);
    for (QString const& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), to.filePath(name));
}

} // namespace

WindowTest::WindowTest()
{
    // As the program's start-up does.
    static bool const started_up = [] {
        // Runs for the first fixture of the process only, through the static's initialiser; the
        // steps after it run for every test.
        SolarizedLightTheme::activate();
        initialise_options();
        return true;
    }();
    static_cast<void>(started_up);
    copy_scripts(QString::fromUtf8(CORVANE_GUI_SESSION_SCRIPTS), folder_);
    copy_scripts(QString::fromUtf8(CORVANE_GUI_WINDOW_SCRIPTS), folder_);
    QSettings settings;
    // Removing a group's name removes the keys below it, here geometry and windowState, so a
    // window does not start with the size an earlier test saved.
    settings.remove(QStringLiteral("SessionWindow"));
    settings.remove(QStringLiteral("default_directory"));
}

WindowTest::~WindowTest()
{
    for (QPointer<SessionWindow> const& window : windows_) {
        if (window.isNull())
            continue;
        // Cancelling comes before close(), since a window with running work refuses to close at
        // first and stays visible until that work has ended.
        for (QSharedPointer<InteractiveAssertion> const& assertion : window->session().assertions())
            assertion->request_cancel();
        for (QSharedPointer<InteractivePrintStatement> const& statement : window->session().print_statements())
            statement->request_cancel();
        window->close();
    }
    // An expectation, because a fatal assertion cannot be used in a destructor; the deletions
    // below run even if the wait times out.
    EXPECT_TRUE(handle_events_until([this] { return live_windows() == 0 && runs_ended(); }, 60000));
    // The closed main windows, and the windows that the rows opened (information, detail and debug
    // windows), go with the test: the main windows followed and the windows ever shown. (Not the hidden
    // widgets that Qt makes for itself without a parent, which their owners delete, such as a graphics
    // layout's style widget.)
    std::vector<QPointer<QWidget>> left(windows_.begin(), windows_.end());
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (widget->parentWidget() == nullptr && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            left.emplace_back(widget);
    // A main window can be listed twice, as followed and as top-level. Its first deletion clears
    // the other QPointer, and deleting null does nothing.
    for (QPointer<QWidget> const& widget : left)
        delete widget.data();
}

// Meant to be polled: each wait blocks this thread for at most 50 ms, so the caller can handle
// events between tries.
bool WindowTest::runs_ended()
{
    if (!AssertionQueue::instance().thread_pool().waitForDone(50) || !QThreadPool::globalInstance()->waitForDone(50))
        return false;
    // Delivers what the workers posted before they ended, so the windows have seen those results
    // when this returns true.
    QCoreApplication::sendPostedEvents();
    return true;
}

QString WindowTest::script(QString const& name) const
{
    return folder_.filePath(name);
}

// The window is followed even if never shown, so teardown deletes it either way.
SessionWindow& WindowTest::make_window(bool show)
{
    auto* const window = new SessionWindow(true);
    windows_.emplace_back(window);
    if (show)
        window->show();
    return *window;
}

SessionWindow& WindowTest::open_window(QString const& name, bool show)
{
    auto* const window = new SessionWindow(script(name));
    windows_.emplace_back(window);
    if (show)
        window->show();
    return *window;
}

// For a window that the program itself made, as File > Open does; teardown then also cancels its
// work and waits for it.
void WindowTest::adopt(SessionWindow* window)
{
    windows_.emplace_back(window);
}

// A window that refused to close still counts, being visible; a hidden or destroyed one does not.
int WindowTest::live_windows() const
{
    int count = 0;
    for (QPointer<SessionWindow> const& window : windows_)
        count += !window.isNull() && window->isVisible() ? 1 : 0;
    return count;
}

// Three assertions give "R-R-R", five layout items. Anything that is not a MiniAssertion counts as
// a separator.
QString WindowTest::layout_shape(SessionWindow& window)
{
    QString shape;
    for (int i = 0; i < window.assertionsLayout->count(); ++i)
        shape += qobject_cast<MiniAssertion*>(window.assertionsLayout->itemAt(i)->widget()) != nullptr ?
                     QLatin1Char('R') :
                     QLatin1Char('-');
    return shape;
}

std::vector<MiniAssertion*> WindowTest::assertion_rows(SessionWindow& window)
{
    std::vector<MiniAssertion*> rows;
    for (int i = 0; i < window.assertionsLayout->count(); ++i)
        if (auto* const row = qobject_cast<MiniAssertion*>(window.assertionsLayout->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

// The first match wins when descriptions repeat. Without one the test is marked failed but goes
// on, so the caller gets null.
MiniAssertion* WindowTest::row_of(SessionWindow& window, QString const& description)
{
    for (MiniAssertion* const row : assertion_rows(window))
        if (row->displayed_assertion()->description() == description)
            return row;
    ADD_FAILURE() << "no row for " << description.toStdString();
    return nullptr;
}

QSharedPointer<InteractiveAssertion> WindowTest::assertion_of(SessionWindow& window, QString const& description)
{
    for (QSharedPointer<InteractiveAssertion> const& assertion : window.session().assertions())
        if (assertion->description() == description)
            return assertion;
    ADD_FAILURE() << "no assertion " << description.toStdString();
    return {};
}

std::vector<std::pair<QString, int>> WindowTest::console_blocks(SessionWindow& window)
{
    std::vector<std::pair<QString, int>> blocks;
    // A text document has at least one block, so callers may use back() on the result.
    for (QTextBlock block = window.textEdit->document()->begin(); block.isValid(); block = block.next()) {
        // The cast is unchecked and relies on this document's blocks carrying no other kind of
        // user data. A block without data gets type -1.
        auto const* data = static_cast<ConsoleHighlighter::TextBlockData const*>(block.userData());
        blocks.emplace_back(block.text(), data != nullptr ? static_cast<int>(data->type()) : -1);
    }
    return blocks;
}

void WindowTest::answer_next_dialog(std::function<void(QWidget&)> answer)
{
    // Qualified to reach the free function; the bare name would call this member again. Call it
    // before triggering the action that opens the dialog.
    Testing::answer_next_dialog(std::move(answer));
}

} // namespace Corvane::GUI::Testing
