#pragma once

// The main window of the graphical program: the console with its interactive session, beside it the
// session's assertions and print statements (one row each) and the running tasks. It runs assertions
// and print statements on request, shows update notices in the console, opens further windows for
// other script files, and sequences its own shut-down with the session's running actions: a window
// whose actions still run waits disabled behind a "Shutting Down" spinner and closes by itself once
// the last one has ended.

#include <vector>

#include <QMainWindow>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include "gui/session_window_form.h"

class QLayout;

namespace Corvane::GUI {

class InteractiveAssertion;
class InteractiveConsole;
class InteractiveSession;
class MiniPrintStatement;

// GUI thread only. Deleted when it accepts its close event.
class SessionWindow : public QMainWindow, public Ui::SessionWindow {
    Q_OBJECT

public:
    // No file loaded; with the flag the console shows its first prompt at once.
    explicit SessionWindow(bool display_prompt);
    // Loads the file; a failed load leaves the window open with the errors and a fresh prompt.
    explicit SessionWindow(QString const& file_name);
    ~SessionWindow() override;

    InteractiveSession& session();
    InteractiveConsole& console();
    std::vector<MiniPrintStatement*> const& print_statement_rows() const { return print_statement_rows_; }

    // Has the window close itself once it shows, for a window that a request to close all windows found
    // not yet shown (it loads its script in its constructor, whose event handling reads such requests).
    void close_when_shown() { close_when_shown_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void assertion_added(const QSharedPointer<InteractiveAssertion>& assertion, bool file_loading);
    void assertion_will_remove(const QSharedPointer<InteractiveAssertion>& assertion);
    void run_assertion(const QSharedPointer<InteractiveAssertion>& assertion);
    void file_name_changed();
    void run_all_assertions();
    void update_task_spinner();
    void update_available(const QString& new_version, const QUrl& update_url);
    void open_file();
    void file_loaded();
    void evaluate_all_statements();
    // Opens the manual that comes with the program (core/manual.h) with the desktop's program for it;
    // when it is missing, or no program opens it, the console says where it should be.
    void open_manual();

private:
    void save_settings();
    // The opening size of a window with no saved geometry: the console 80 columns wide and the lists
    // beside it as wide as their rows, within the screen's free area.
    void fit_to_screen();
    // Has the update checker look for an update now; with no feed set the console says that checks
    // are off.
    void check_for_updates();

    std::vector<MiniPrintStatement*> print_statement_rows_;
    bool close_when_shown_ = false;
    bool fit_when_shown_ = false;
};

// Empties the layout by taking its first item until none is left. With the flag each item's widget is
// deleted with the item; without it nested layouts are emptied the same way and widgets stay alive.
void clearLayout(QLayout* layout, bool delete_widgets);

} // namespace Corvane::GUI
