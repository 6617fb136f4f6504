#pragma once

// The counterexample debugger's window for one failed assertion: one counterexample item per counterexample
// that the engine found, all in one scene, shown one at a time in a map-like view, with a sidebar holding
// the counterexample selector, the information panels of the current selection, the event-set mode, the
// switches for inactive components and taus, a zoom slider and the buttons that expand or contract every
// row. While the current counterexample is divided a busy overlay covers the window; closing the window
// during a division cancels every division and waits for them.

#include <QList>
#include <QSharedPointer>
#include <QWidget>

#include "gui/assertion_debug_window_form.h"
#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::GUI {

class CounterexampleItem;
class InteractiveAssertion;
class ProgressSpinner;
class SessionActionTracker;

// "gui.close_windows_on_load": whether a load or reload closes the windows of older sessions.
extern Option<Flag> const close_windows_on_load;

// GUI thread only. A top-level window without parent that deletes itself when closed; openers keep no
// pointer to it. It is never deleted while one of its items divides: a close during a division is put
// off until the last division has ended.
class AssertionDebugWindow : public QWidget {
    Q_OBJECT

public:
    AssertionDebugWindow(QSharedPointer<InteractiveAssertion> const& assertion, SessionActionTracker& tracker,
                         QWidget* parent = nullptr);
    ~AssertionDebugWindow() override;

    Ui_AssertionDebugWindow const& ui() const { return ui_; }
    QSharedPointer<InteractiveAssertion> const& assertion() const { return assertion_; }
    QList<CounterexampleItem*> const& counterexample_items() const { return items_; }
    CounterexampleItem* current_item() const { return current_item_; }
    ProgressSpinner* spinner() const { return spinner_; }
    // Divisions started and not yet finished.
    int running_divisions() const { return running_divisions_; }
    bool cancel_requested() const { return cancel_requested_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void divide_finished(bool successful);
    void divide_started();
    void set_hide_inactive_components(int state);
    void set_view_taus(int state);
    void update_slider();
    void zoom_slider_changed();
    void event_set_mode_changed();
    void counterexample_index_change(int index);
    void cancelled();
    void new_session_created();
    void selection_changed();

private:
    QSharedPointer<InteractiveAssertion> assertion_;
    SessionActionTracker& tracker_;
    Ui_AssertionDebugWindow ui_;
    ProgressSpinner* spinner_ = nullptr;
    QList<CounterexampleItem*> items_;
    CounterexampleItem* current_item_ = nullptr;
    QList<CounterexampleItem*> connected_items_;
    int running_divisions_ = 0;
    bool cancel_requested_ = false;
};

} // namespace Corvane::GUI
