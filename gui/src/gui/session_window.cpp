/*
 * Runs a session's main window: a console on one side, and lists of assertions, tasks and print
 * statements on the other. The constructor wires the session, the task monitor and the updater to
 * slots, which then keep the lists, the title and the spinner in step with them. Size and state
 * are restored on construction, or fitted to the screen at the first show, and are saved when a
 * close goes through. Closing can take several rounds: closeEvent() refuses while work is
 * outstanding, and the session's action tracker calls close() again later.
 */
#include "gui/session_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLayoutItem>
#include <QMetaObject>
#include <QMetaType>
#include <QSettings>
#include <QStyle>
#include <QTextDocument>

#include "core/auto_update/auto_updater.h"
#include "core/input/interactive_assertion.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/manual.h"
#include "core/pretty_print.h"
#include "core/task_monitor.h"
#include "core/theme.h"
#include "gui/orvel_application.h"
#include "gui/widgets/mini_assertion.h"
#include "gui/widgets/mini_print_statement.h"
#include "gui/widgets/mini_task.h"
#include "gui/widgets/progress_spinner.h"
#include "gui/widgets/row_styling.h"
#include "gui/window_settings.h"

namespace Corvane::GUI {

namespace {

QString const settings_group = QStringLiteral("SessionWindow");
// Read and written outside the settings group, at the top level of the settings.
QString const default_directory_key = QStringLiteral("default_directory");
// The lists' width at the least when the window opens: the status lines of a check's tasks fit in it.
constexpr int smallest_list_width = 560;
// The window's height when it opens, where the screen holds it.
constexpr int opening_height = 760;
// The version under which the window's state is saved and restored.
constexpr int window_state_version = 1;

} // namespace

// Empties the layout by taking its first item until none is left. takeAt() hands the item over to
// the caller, so it is deleted here. An item that is a nested layout is that layout itself, which
// is why it is emptied before the delete.
void clearLayout(QLayout* layout, bool delete_widgets)
{
    while (QLayoutItem* const item = layout->takeAt(0)) {
        if (delete_widgets) {
            delete item->widget();
        } else if (QLayout* const nested = item->layout()) {
            clearLayout(nested, false);
        }
        delete item;
    }
}

SessionWindow::SessionWindow(bool display_prompt) : QMainWindow(nullptr)
{
    setupUi(this);
    // open_file() keeps no pointer to the window it creates, so an accepted close has to free it.
    // A refused close leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("No File Loaded"));

    Theme const& theme = *Theme::instance();
    QPalette palette = with_role(theme.palette(), QPalette::Window, theme.base_color());
    palette = with_role(palette, QPalette::Text, theme.primary_text_color());
    palette = with_role(palette, QPalette::WindowText, theme.prompt_color());
    rightSideContainer->setPalette(palette);

    QFont title_font = theme.standard_font();
    title_font.setPointSize(16);
    for (QLabel* const title : {assertionsTitle, tasksTitle, printStatementsTitle})
        title->setFont(title_font);

    // Keeps the splitter from squeezing the console below its columns: with 80 columns of 8 pixels
    // the minimum is 640. Margins, frame and scroll bar are not part of it; fit_to_screen() adds
    // those.
    textEdit->setMinimumWidth(QFontMetrics(textEdit->font()).averageCharWidth() *
                              textEdit->console()->characters_per_line());

    // A queued connection looks up its argument types by name, so the name given here must match
    // the one in the signal and slot strings below.
    qRegisterMetaType<QSharedPointer<InteractiveAssertion>>("QSharedPointer<InteractiveAssertion>");

    InteractiveSession* const session = textEdit->session();
    // Connections written as strings are checked only at run time: renaming a slot or changing its
    // arguments means changing the text here too, or the connection fails with no more than a
    // warning.
    connect(session, SIGNAL(assertion_added(const QSharedPointer<InteractiveAssertion>&, bool)), this,
            SLOT(assertion_added(const QSharedPointer<InteractiveAssertion>&, bool)));
    connect(session, SIGNAL(assertion_will_remove(const QSharedPointer<InteractiveAssertion>&)), this,
            SLOT(assertion_will_remove(const QSharedPointer<InteractiveAssertion>&)));
    // The title shows both the name and the modified mark, so both signals lead to the same slot.
    connect(session, SIGNAL(file_is_modified_changed()), this, SLOT(file_name_changed()));
    connect(session, SIGNAL(file_name_changed()), this, SLOT(file_name_changed()));
    connect(session, SIGNAL(file_loaded()), this, SLOT(file_loaded()));
    connect(taskStatusBar, SIGNAL(show_task(QSharedPointer<Task>)), tasksWidget, SLOT(showTask(QSharedPointer<Task>)));
    if (QObject* const monitor = TaskMonitor::shared_instance()) {
        connect(monitor, SIGNAL(task_created(QSharedPointer<Task>)), this, SLOT(update_task_spinner()));
        connect(monitor, SIGNAL(task_removed(QSharedPointer<Task>)), this, SLOT(update_task_spinner()));
    }
    connect(runAllButton, SIGNAL(clicked()), this, SLOT(run_all_assertions()));
    connect(evaluateAllButton, SIGNAL(clicked()), this, SLOT(evaluate_all_statements()));
    connect(&AutoUpdater::instance(), SIGNAL(update_available(const QString&, const QUrl&)), this,
            SLOT(update_available(const QString&, const QUrl&)));

    auto* const close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    // Adding the action to the window itself makes its shortcut work although no menu holds it.
    addAction(close_action);

    actionOpenFile->setShortcuts(QKeySequence::Open);
    connect(actionOpenFile, SIGNAL(triggered()), this, SLOT(open_file()));

    tasksProgressIndicator->setDiameter(12.0);
    tasksProgressIndicator->setMinimum(0);
    tasksProgressIndicator->setMaximum(0);
    // The monitor's signals tell only of later changes, so tasks that already exist are counted
    // once here.
    update_task_spinner();

    // When no geometry could be restored, the first showEvent() chooses the size.
    fit_when_shown_ = !restore_window_geometry(*this, settings_group);
    QSettings settings;
    settings.beginGroup(settings_group);
    // With nothing stored yet, the current state serves as the default and the restore changes
    // nothing.
    restoreState(settings.value(QStringLiteral("windowState"), saveState(window_state_version)).toByteArray(),
                 window_state_version);
    settings.endGroup();

    if (display_prompt)
        textEdit->console()->display_prompt(false);

    // Stays hidden until file_loaded() finds print statements to list.
    printStatementsContainer->hide();

    menuHelp->addAction(checkForUpdatesAction);

    // With no feed the updater would do nothing: the window says so.
    connect(checkForUpdatesAction, &QAction::triggered, this, [this] { check_for_updates(); });
    connect(actionQuit, &QAction::triggered, this, [] { close_all_windows(); });
    connect(viewOnlineManualAction, &QAction::triggered, this, &SessionWindow::open_manual);
    SessionActionTracker& tracker = session->action_tracker();
    // The first signal begins a shutdown and the second resumes one that had to wait. Both go
    // through closeEvent(), which asks the tracker again.
    connect(&tracker, SIGNAL(shutdown_requested()), this, SLOT(close()));
    connect(&tracker, SIGNAL(shutdown_can_occur()), this, SLOT(close()));
}

SessionWindow::SessionWindow(QString const& file_name) : SessionWindow(false)
{
    // The load shows the prompt as it names the file; what it reports then follows that prompt, so a
    // fresh one comes after it, and the user's first line is only what the user types.
    bool reported = false;
    QMetaObject::Connection const warnings =
        connect(&session(), &InteractiveSession::warning_encountered, this, [&reported] { reported = true; });
    bool const loaded = session().load_file(file_name);
    // The lambda refers to a local variable, so the connection must be gone before this
    // constructor returns.
    disconnect(warnings);
    if (!loaded || reported)
        console().display_prompt(false);
}

SessionWindow::~SessionWindow() = default;

InteractiveSession& SessionWindow::session()
{
    return *textEdit->session();
}

InteractiveConsole& SessionWindow::console()
{
    return *textEdit->console();
}

// Each flag is cleared before it is acted on, so showing the window again neither refits it nor
// closes it a second time.
void SessionWindow::showEvent(QShowEvent* event)
{
    if (fit_when_shown_) {
        fit_when_shown_ = false;
        fit_to_screen();
    }
    QMainWindow::showEvent(event);
    textEdit->setFocus(Qt::OtherFocusReason);
    if (close_when_shown_) {
        close_when_shown_ = false;
        // Once the event loop is back, as a request handled then would.
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    }
}

void SessionWindow::fit_to_screen()
{
    // The console: 80 columns of its font, its margins, frame and scroll bar.
    int const scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // For example, 80 columns of 8 pixels, a document margin of 4, a frame of 1 and a scroll bar
    // of 16 give 640 + 8 + 2 + 16 = 666.
    int const console = QFontMetrics(textEdit->font()).averageCharWidth() * textEdit->console()->characters_per_line() +
                        2 * static_cast<int>(textEdit->document()->documentMargin()) + 2 * textEdit->frameWidth() +
                        scroll_bar;
    // The lists: their widest row, with the lists' frames and scroll bars, and no narrower than the
    // tasks' lines need for a check's status.
    int rows = 0;
    for (QWidget const* const contents : {assertionsScrollAreaContents, printStatementssScrollAreaContents})
        rows = std::max(rows, contents->sizeHint().width());
    // Rows narrower than 560 count as 560. With frames of 1, a scroll bar of 16 and a right margin
    // of 9, that makes 587.
    int const lists = std::max(rows, smallest_list_width) + 2 * assertionsScrollArea->frameWidth() + scroll_bar +
                      gridLayout_2->contentsMargins().right();
    place_on_screen(*this, QSize(console + splitter->handleWidth() + lists, opening_height));
    // The console keeps its 80 columns where the screen allows; the lists take the rest.
    int const shared = width() - splitter->handleWidth();
    // The width is read back after placing, as the window may have come out narrower than asked.
    // Say console is 666, lists 587 and the console's minimum 640. With 1253 to share, the console
    // gets 666 and the lists 587. With only 1095, 508 would be left for the console, so its
    // minimum of 640 wins and the lists get 455.
    int const console_share = std::max(textEdit->minimumWidth(), std::min(console, shared - lists));
    splitter->setSizes({console_share, shared - console_share});
}

// The counterpart of the restore in the constructor. Group, key and version must agree with it, as
// restoreState() refuses a state saved under another version.
void SessionWindow::save_settings()
{
    save_window_geometry(*this, settings_group);
    QSettings settings;
    settings.beginGroup(settings_group);
    settings.setValue(QStringLiteral("windowState"), saveState(window_state_version));
    settings.endGroup();
}

void SessionWindow::closeEvent(QCloseEvent* event)
{
    // Asked on every close event, so a close() that comes from the tracker finishes only if
    // nothing is outstanding by then.
    bool const nothing_left = session().action_tracker().start_shutdown();
    if (nothing_left) {
        save_settings();
        QMainWindow::closeEvent(event);
        return;
    }
    // The disabled state doubles as the mark of a shutdown in progress: further close events while
    // waiting add no second spinner.
    if (isEnabled()) {
        setEnabled(false);
        auto* const spinner = new ProgressSpinner(this);
        spinner->setMessage(QStringLiteral("Shutting Down"));
        spinner->setFadeParent(true);
        spinner->start();
    }
    // Ignoring the event keeps the window, and with it the session, alive until the outstanding
    // work has ended.
    event->ignore();
}

// Appends a row, with a separator before it when the list already holds something: three
// assertions added to an empty list make five layout items. The queued scroll has the row as its
// context, so it is dropped if the row is deleted first.
void SessionWindow::assertion_added(const QSharedPointer<InteractiveAssertion>& assertion, bool file_loading)
{
    auto* const row = new MiniAssertion(assertion, session().action_tracker(), assertionsScrollAreaContents);
    if (assertionsLayout->count() > 0)
        assertionsLayout->addWidget(MiniTask::task_separator(assertionsScrollAreaContents));
    assertionsLayout->addWidget(row);
    connect(row, SIGNAL(run_assertion(const QSharedPointer<InteractiveAssertion>&)), this,
            SLOT(run_assertion(const QSharedPointer<InteractiveAssertion>&)));
    // Scrolled once the event loop has laid the row out. Not by handling events here: this slot runs
    // inside closures that worker threads hand to the GUI thread, and an event loop nested in it could
    // delete what called it.
    if (!file_loading)
        QMetaObject::invokeMethod(
            row, [this, row] { assertionsScrollArea->ensureWidgetVisible(row, 50, 50); }, Qt::QueuedConnection);
}

void SessionWindow::assertion_will_remove(const QSharedPointer<InteractiveAssertion>& assertion)
{
    for (int index = 0; index < assertionsLayout->count(); ++index) {
        // Separators sit in the same layout; the cast gives null for them and the search moves on.
        auto* const row = qobject_cast<MiniAssertion*>(assertionsLayout->itemAt(index)->widget());
        if (row == nullptr || row->displayed_assertion() != assertion)
            continue;
        // Deleting a layout item does not delete its widget, so the row needs a delete of its own.
        delete assertionsLayout->takeAt(index);
        delete row;
        if (QLayoutItem* const separator = assertionsLayout->takeAt(index)) {
            delete separator->widget();
            delete separator;
        }
        return;
    }
}

void SessionWindow::run_assertion(const QSharedPointer<InteractiveAssertion>& assertion)
{
    assertion->start(console());
}

void SessionWindow::run_all_assertions()
{
    // A copy: a start may not change the list, but a slot run meanwhile could.
    InteractiveSession::Assertions const assertions = session().assertions();
    for (QSharedPointer<InteractiveAssertion> const& assertion : assertions)
        run_assertion(assertion);
}

void SessionWindow::file_name_changed()
{
    QString const file_name = session().file_name();
    // A session without a file name keeps the title it has, at first "No File Loaded".
    if (file_name.isEmpty())
        return;
    // A file named demo shows as "demo*" while it has unsaved changes.
    setWindowTitle(session().file_is_modified() ? QStringLiteral("%1*").arg(file_name) : file_name);
}

// Rebuilds the print statement list from nothing on each load, so no row of an earlier file
// remains.
void SessionWindow::file_loaded()
{
    // These pointers do not own the rows. They go first because clearing the layout deletes the
    // widgets they point to.
    print_statement_rows_.clear();
    clearLayout(printStatementsLayout, true);
    InteractiveSession::PrintStatements const statements = session().print_statements();
    if (statements.isEmpty()) {
        printStatementsContainer->hide();
        return;
    }
    for (QSharedPointer<InteractivePrintStatement> const& statement : statements) {
        auto* const row = new MiniPrintStatement(statement, console(), printStatementsContainer);
        if (printStatementsLayout->count() > 0)
            printStatementsLayout->addWidget(MiniTask::task_separator(printStatementsContainer));
        printStatementsLayout->addWidget(row);
        // Kept beside the layout so that evaluate_all_statements() can reach the rows without
        // picking them out from among the separators.
        print_statement_rows_.push_back(row);
    }
    printStatementsContainer->show();
}

void SessionWindow::evaluate_all_statements()
{
    for (MiniPrintStatement* const row : print_statement_rows_)
        row->start_evaluation();
}

void SessionWindow::update_task_spinner()
{
    TaskMonitor const* const monitor = TaskMonitor::shared_instance();
    // Without a monitor the count is 0, so the indicator shows that no tasks are outstanding.
    int const outstanding = monitor != nullptr ? monitor->outstanding_tasks() : 0;
    if (outstanding > 0) {
        tasksProgressIndicator->setStatus(CircularProgressIndicator::Busy);
        tasksProgressIndicator->setToolTip(outstanding == 1 ? QStringLiteral("1 task outstanding") :
                                                              QStringLiteral("%1 tasks outstanding").arg(outstanding));
    } else {
        tasksProgressIndicator->setStatus(CircularProgressIndicator::Succeeded);
        tasksProgressIndicator->setToolTip(outstanding == 0 ? QStringLiteral("No tasks outstanding") :
                                                              QStringLiteral("%1 tasks outstanding").arg(outstanding));
    }
}

void SessionWindow::update_available(const QString& new_version, const QUrl& update_url)
{
    // Both values are filled in by one arg() call, so a percent sign with a digit inside the
    // version is not taken for a place marker.
    console().insert_before_prompt(
        QStringLiteral("An update is available to version %1 from %2").arg(new_version, update_url.toString()),
        InteractiveConsole::OutputText);
}

// Opens the chosen file in a new window and leaves this one and its session untouched.
void SessionWindow::open_file()
{
    QSettings settings;
    QString const directory = settings.value(default_directory_key).toString();
    QString const file = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), directory);
    // The dialog returns a null string when the user cancels; the remembered path then stays as it
    // was.
    if (file.isNull())
        return;
    // Stores the path of the file, not of its folder. Given such a path, the dialog opens in the
    // file's folder with that file selected.
    settings.setValue(default_directory_key, QDir().absoluteFilePath(file));
    auto* const window = new SessionWindow(file);
    window->show();
}

void SessionWindow::open_manual()
{
    QString const manual = manual_file();
    // Checked before opening, so that a missing manual and a system without a program for it give
    // different messages.
    if (!QFileInfo::exists(manual)) {
        console().insert_before_prompt(QStringLiteral("The manual is not installed: %1 is missing").arg(manual),
                                       InteractiveConsole::ErrorText);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        console().insert_before_prompt(QStringLiteral("No program here opens the manual, the file %1").arg(manual),
                                       InteractiveConsole::OutputText);
}

void SessionWindow::check_for_updates()
{
    if (AutoUpdater::feed_address().isEmpty()) {
        console().insert_before_prompt(
            QStringLiteral("Update checks are off: the option %1 holds no https or file address of an update feed")
                .arg(to_qstring(update_feed_option.name())),
            InteractiveConsole::OutputText);
        return;
    }
    // An update found is announced by a signal that each window connects to update_available(), so
    // every open window prints the notice, not just the one that asked.
    AutoUpdater::instance().force_check_for_updates();
}

} // namespace Corvane::GUI
