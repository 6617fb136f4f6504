#pragma once

// The label of a graph edge: a text item that also records which event of which behaviour it shows, by the
// event's position in the behaviour's trace.

#include <cstdint>

#include "gui/debug_viewer/extended_graphics_text_item.h"

namespace Corvane {
class Behaviour;
} // namespace Corvane

namespace Corvane::GUI {

class CounterexampleItem;

// GUI thread only; owned by its edge.
class GraphEdgeItemLabel : public ExtendedGraphicsTextItem {
public:
    static constexpr std::uint32_t no_event = 0xFFFFFFFFu;

    explicit GraphEdgeItemLabel(QGraphicsItem* parent);

    void setEvent(CounterexampleItem const& counterexample, Behaviour const& behaviour, unsigned int index);
    // Clears the record.
    void setEvent();

    CounterexampleItem const* counterexample_item() const { return counterexample_; }
    Behaviour const* behaviour() const { return behaviour_; }
    std::uint32_t event_index() const { return event_index_; }

private:
    CounterexampleItem const* counterexample_ = nullptr;
    Behaviour const* behaviour_ = nullptr;
    std::uint32_t event_index_ = no_event;
};

} // namespace Corvane::GUI
