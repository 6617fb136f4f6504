/*
 * Picks the error item that matches a behaviour's type and supplies the defaults the kinds share.
 * The row calls the virtual methods on whichever item it got, so a kind overrides only what
 * concerns it: the defaults add no menu actions, ignore relayouts and changes of mode or taus, and
 * keep the last node visible.
 */
#include "gui/debug_viewer/error_items/behaviour_error_item.h"

#include "gui/debug_viewer/error_items/loop_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/min_acceptance_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/text_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/trace_behaviour_error_item.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI {

BehaviourErrorItem* BehaviourErrorItem::construct(Behaviour const& behaviour,
                                                  std::shared_ptr<ProcessCompiler::Session> const& session,
                                                  CounterexampleItem& counterexample, QGraphicsItem* parent)
{
    // The type tag alone justifies each static_cast, so a new behaviour type needs both its own
    // tag and a case here. The new item belongs to parent, which deletes it with its other
    // children.
    switch (behaviour.type()) {
    case Behaviour::Type::trace:
        return new TraceBehaviourErrorItem(static_cast<TraceBehaviour const&>(behaviour), session, counterexample,
                                           parent);
    case Behaviour::Type::min_acceptance:
        return new MinAcceptanceBehaviourErrorItem(static_cast<MinAcceptanceBehaviour const&>(behaviour), session,
                                                   counterexample, parent);
    case Behaviour::Type::divergence:
        return new DivergenceBehaviourErrorItem(static_cast<DivergenceBehaviour const&>(behaviour), session,
                                                counterexample, parent);
    case Behaviour::Type::loop:
        return new LoopBehaviourErrorItem(static_cast<LoopBehaviour const&>(behaviour), session, counterexample,
                                          parent);
    case Behaviour::Type::segmented: break;
    }
    // Callers pass the last section of a segmented behaviour, which never is segmented itself.
    return nullptr;
}

// Ownership comes from the graphics parent only. The layout base gets no parent layout item, and
// false says that this item is not itself a layout.
BehaviourErrorItem::BehaviourErrorItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), QGraphicsLayoutItem(nullptr, false)
{}

void BehaviourErrorItem::add_actions(QMenu&) const
{}

void BehaviourErrorItem::relayout(unsigned int, QList<GraphEdgeItem*> const&, QList<GraphNodeItem*> const&,
                                  QList<unsigned int> const&)
{}

bool BehaviourErrorItem::hide_last_node() const
{
    return false;
}

void BehaviourErrorItem::set_event_set_mode(CounterexampleItem::EventSetMode)
{}

void BehaviourErrorItem::set_view_taus(bool)
{}

} // namespace Corvane::GUI
