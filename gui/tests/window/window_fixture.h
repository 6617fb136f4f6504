#pragma once

// What the main window's tests share: the session tests' scripts and this folder's scripts copied into
// a folder of the test's own, main windows made and followed until they are deleted, runs cancelled and
// waited for at the end, modal dialogs answered by a timer, and pictures for issue 73.

#include <functional>
#include <utility>
#include <vector>

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/input/interactive_assertion.h"
#include "event_loop.h"
#include "gui/session_window.h"
#include "pictures.h"

namespace Corvane::GUI {
class MiniAssertion;
class MiniPrintStatement;
} // namespace Corvane::GUI

namespace Corvane::GUI::Testing {

constexpr int window_issue = 73;

// Every test starts with no main window and no run under way, and ends so.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    QString script(QString const& name) const;
    // A window made with the flag, followed until deleted; shown unless told otherwise.
    SessionWindow& make_window(bool show = true);
    // A window that loaded the script's copy.
    SessionWindow& open_window(QString const& name, bool show = true);
    // Follows a window that the program made (Open).
    void adopt(SessionWindow* window);
    std::vector<QPointer<SessionWindow>> const& windows() const { return windows_; }
    // Main windows still open. (A closed window is deleted later, by the event loop of the program;
    // tests here handle events without one, so the fixture deletes closed windows at the end.)
    int live_windows() const;

    // The window's assertion rows and the separators between them, in layout order: 'R' for a row, '-'
    // for a separator.
    static QString layout_shape(SessionWindow& window);
    static std::vector<MiniAssertion*> assertion_rows(SessionWindow& window);
    static MiniAssertion* row_of(SessionWindow& window, QString const& description);
    static QSharedPointer<InteractiveAssertion> assertion_of(SessionWindow& window, QString const& description);

    // The blocks of the window's console: text and the kind in its block data (-1 without).
    static std::vector<std::pair<QString, int>> console_blocks(SessionWindow& window);

    // Runs `answer` with the active modal widget (or a shown modal window) as soon as one shows.
    static void answer_next_dialog(std::function<void(QWidget&)> answer);

    // Whether every run of the process has returned and its signals have arrived.
    static bool runs_ended();

    void save(QWidget& widget, QString const& name) { save_picture(widget, window_issue, name); }

private:
    QTemporaryDir folder_;
    std::vector<QPointer<SessionWindow>> windows_;
};

} // namespace Corvane::GUI::Testing
