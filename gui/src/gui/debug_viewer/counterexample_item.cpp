#include "gui/debug_viewer/counterexample_item.h"

#include "core/input/interactive_assertion.h"
#include "core/session_action_tracker.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane::GUI {

RelayoutEvent::RelayoutEvent() : QEvent(event_type()) {}

QEvent::Type RelayoutEvent::event_type()
{
    static QEvent::Type const type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CounterexampleItem::CounterexampleItem(QSharedPointer<InteractiveAssertion> const& assertion,
                                       Counterexample const& counterexample, SessionActionTracker& tracker,
                                       QGraphicsItem* parent)
    : QGraphicsWidget(parent), assertion_(assertion), counterexample_(counterexample), tracker_(tracker)
{}

CounterexampleItem::~CounterexampleItem() = default;

void CounterexampleItem::start_division() {}

QString CounterexampleItem::counterexample_title() const
{
    return QString();
}

void CounterexampleItem::set_all_expanded(bool) {}
void CounterexampleItem::set_children_expanded(BehaviourItem*, bool) {}
void CounterexampleItem::insert_new_behaviour_children(BehaviourItem*) {}
void CounterexampleItem::set_view_taus(bool) {}
void CounterexampleItem::set_event_set_mode(EventSetMode) {}
void CounterexampleItem::set_selected_event_cell(BehaviourItem*, unsigned int) {}
void CounterexampleItem::set_selected_node(BehaviourItem*, unsigned int) {}
void CounterexampleItem::schedule_resize() {}

std::shared_ptr<ProcessCompiler::Session> const& CounterexampleItem::session() const
{
    return assertion_->session();
}

bool CounterexampleItem::event(QEvent* event)
{
    return QGraphicsWidget::event(event);
}

void CounterexampleItem::contract_all() {}
void CounterexampleItem::expand_all() {}
void CounterexampleItem::set_hide_inactive_components(bool) {}
void CounterexampleItem::new_session_created() {}
void CounterexampleItem::divide_finished(bool) {}
void CounterexampleItem::relayout_machine_float() {}

QVariant CounterexampleItem::itemChange(QGraphicsItem::GraphicsItemChange change, QVariant const& value)
{
    return QGraphicsWidget::itemChange(change, value);
}

void CounterexampleItem::do_background_division() {}
void CounterexampleItem::resize_layout() {}
void CounterexampleItem::recalculate_hidden_columns() {}
void CounterexampleItem::recalculate_hidden_rows() {}
void CounterexampleItem::recompute_column_widths() {}

bool CounterexampleItem::suppress_relayouts()
{
    bool const previous = relayout_suppressed_;
    relayout_suppressed_ = true;
    return previous;
}

} // namespace Corvane::GUI
