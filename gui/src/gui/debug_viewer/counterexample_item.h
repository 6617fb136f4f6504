#pragma once

// One counterexample of a failed assertion in the debug window's scene: its title, the machine hierarchy
// column on the left and the behaviour rows on the right, their columns aligned across all rows, and a
// floating copy of the machine names that stays in view when the view scrolls sideways.
//
// The item owns the counterexample's eliding debug context and divides the counterexample's behaviours on
// the global thread pool; the rows are made once the division is done. It keeps the settings of the debug
// window's sidebar (taus, inactive components, event-set mode), the rows' expansion and the selection. Its
// layout is recomputed in one place, reached through a relayout event that the item posts to itself, so a
// burst of changes costs one layout.

#include <QEvent>
#include <QGraphicsWidget>
#include <QList>
#include <QSharedPointer>

#include <functional>
#include <memory>

#include "lts/bit_set.h"
#include "runtime/cancellation.h"

class QGraphicsGridLayout;
class QGraphicsLinearLayout;

namespace Corvane {
class BehaviourDebugContext;
class Counterexample;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class BehaviourItem;
class ExtendedGraphicsTextItem;
class InteractiveAssertion;
class MachineHierarchyItem;
class MachineNameFloat;
class SessionActionTracker;

// The event posted by CounterexampleItem::schedule_resize(); its type is registered on first use.
class RelayoutEvent : public QEvent {
public:
    RelayoutEvent();
    static QEvent::Type event_type();
};

// GUI thread only, except the division, which runs on a pool thread between start_division() and the
// queued divide_finished(): meanwhile the GUI thread touches neither the debug context nor the alphabet,
// and the item must stay alive (its debug window sees to that).
class CounterexampleItem : public QGraphicsWidget {
    Q_OBJECT

public:
    enum EventSetMode {
        // Event sets as minimal acceptances.
        minimal_acceptances = 0,
        // Event sets as maximal refusals against the counterexample's alphabet.
        maximal_refusals = 1
    };
    Q_ENUM(EventSetMode)

    // Makes the debug context of a counterexample in place of the eliding context; for tests that need a
    // division to fail or throw. Empty (the eliding context) unless a test sets it.
    using DebugContextFactory = std::function<std::unique_ptr<BehaviourDebugContext>(Counterexample const&)>;
    static DebugContextFactory& debug_context_factory();

    CounterexampleItem(QSharedPointer<InteractiveAssertion> const& assertion, Counterexample const& counterexample,
                       SessionActionTracker& tracker, QGraphicsItem* parent);
    ~CounterexampleItem() override;

    // Starts the background division; once, right after construction. An item without a debug context is
    // never divided: it shows its title only.
    void start_division();

    QString counterexample_title() const;

    void set_all_expanded(bool expanded);
    void set_children_expanded(BehaviourItem* row, bool expanded);
    // Puts the row's new sub-behaviour rows directly after it in the list of rows.
    void insert_new_behaviour_children(BehaviourItem* row);

    void set_view_taus(bool view_taus);
    void set_event_set_mode(EventSetMode mode);

    // A cell of 0xFFFFFFFF selects the row without a cell.
    void set_selected_event_cell(BehaviourItem* row, unsigned int cell);
    void set_selected_node(BehaviourItem* row, unsigned int node);

    // Posts a relayout event unless relayouts are suppressed.
    void schedule_resize();

    std::shared_ptr<ProcessCompiler::Session> const& session() const;
    Counterexample const& counterexample() const { return counterexample_; }
    BehaviourDebugContext* debug_context() const { return debug_context_.get(); }
    BitSet const& alphabet() const { return alphabet_; }
    SessionActionTracker& action_tracker() const { return tracker_; }
    Canceller* canceller() { return &canceller_; }
    bool dividing() const { return dividing_; }
    EventSetMode event_set_mode() const { return event_set_mode_; }
    bool view_taus() const { return view_taus_; }
    bool hide_inactive_components() const { return hide_inactive_components_; }
    QList<unsigned int> const& hidden_columns() const { return hidden_columns_; }
    QList<BehaviourItem*> displayed_behaviours() const { return displayed_behaviours_; }
    QList<BehaviourItem*> const& behaviour_items() const { return behaviour_items_; }
    BehaviourItem* selected_row() const { return selected_row_; }
    int selected_event() const { return selected_event_; }
    int selected_node() const { return selected_node_; }
    int visible_selected_cell() const { return visible_selected_cell_; }
    int visible_selected_node() const { return visible_selected_node_; }
    int column_count() const { return column_count_; }
    MachineHierarchyItem* machine_hierarchy_item() const { return machine_hierarchy_; }
    MachineNameFloat* machine_name_float() const { return machine_name_float_; }
    ExtendedGraphicsTextItem* title_item() const { return title_; }
    // Null until the item first learns that its session is no longer the newest.
    ExtendedGraphicsTextItem* old_session_warning() const { return warning_; }

    // For tests: how many times the layout has been recomputed.
    int resize_layout_count() const { return resize_layout_count_; }

    bool event(QEvent* event) override;

Q_SIGNALS:
    void behaviour_divide_start();
    void behaviour_divide_finished(bool successful);
    void event_set_mode_changed(CounterexampleItem::EventSetMode mode);
    void view_taus_changed(bool view_taus);
    void selection_changed();

public Q_SLOTS:
    void contract_all();
    void expand_all();
    void set_hide_inactive_components(bool hide);

private Q_SLOTS:
    void new_session_created();
    void divide_finished(bool successful);
    void relayout_machine_float();

protected:
    QVariant itemChange(QGraphicsItem::GraphicsItemChange change, QVariant const& value) override;

private:
    // Runs on a pool thread.
    void do_background_division();
    void resize_layout();
    void recalculate_hidden_columns();
    void recalculate_hidden_rows();
    void recompute_column_widths();

    QSharedPointer<InteractiveAssertion> assertion_;
    Counterexample const& counterexample_;
    std::unique_ptr<BehaviourDebugContext> debug_context_;
    BitSet alphabet_;
    SessionActionTracker& tracker_;
    Canceller canceller_;
    bool dividing_ = false;
    bool relayout_suppressed_ = false;
    QList<BehaviourItem*> displayed_behaviours_;
    QList<BehaviourItem*> behaviour_items_;
    QGraphicsGridLayout* main_layout_ = nullptr;
    QGraphicsLinearLayout* behaviours_layout_ = nullptr;
    MachineHierarchyItem* machine_hierarchy_ = nullptr;
    MachineNameFloat* machine_name_float_ = nullptr;
    ExtendedGraphicsTextItem* title_ = nullptr;
    ExtendedGraphicsTextItem* warning_ = nullptr;
    int column_count_ = 0;
    bool hide_inactive_components_ = false;
    EventSetMode event_set_mode_ = minimal_acceptances;
    bool view_taus_ = true;
    BehaviourItem* selected_row_ = nullptr;
    int selected_event_ = -1;
    int selected_node_ = -1;
    int visible_selected_cell_ = -1;
    int visible_selected_node_ = -1;
    QList<unsigned int> hidden_columns_;
    int resize_layout_count_ = 0;
};

} // namespace Corvane::GUI
