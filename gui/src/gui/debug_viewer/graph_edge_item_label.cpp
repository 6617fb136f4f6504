/*
 * Stores or clears a label's link to an event as two borrowed addresses and an index; the text is
 * not touched, and the caller's objects must outlive the link.
 */
#include "gui/debug_viewer/graph_edge_item_label.h"

namespace Corvane::GUI {

GraphEdgeItemLabel::GraphEdgeItemLabel(QGraphicsItem* parent) : ExtendedGraphicsTextItem(parent) {}

void GraphEdgeItemLabel::setEvent(CounterexampleItem const& counterexample, Behaviour const& behaviour,
                                  unsigned int index)
{
    counterexample_ = &counterexample;
    behaviour_ = &behaviour;
    event_index_ = index;
}

void GraphEdgeItemLabel::setEvent()
{
    counterexample_ = nullptr;
    behaviour_ = nullptr;
    event_index_ = no_event;
}

} // namespace Corvane::GUI
