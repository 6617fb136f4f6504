#pragma once

// The error item of a trace behaviour: one more edge in the error colour, labelled with the event that the
// machine performs after the trace.

#include <memory>

#include "gui/debug_viewer/error_items/behaviour_error_item.h"

namespace Corvane {
class TraceBehaviour;
} // namespace Corvane

namespace Corvane::GUI {

// GUI thread only. A behaviour without an error event gives an empty item of size (0, 0).
class TraceBehaviourErrorItem : public BehaviourErrorItem {
public:
    TraceBehaviourErrorItem(TraceBehaviour const& behaviour, std::shared_ptr<ProcessCompiler::Session> const& session,
                            CounterexampleItem& counterexample, QGraphicsItem* parent);

    // Null when the behaviour has no error event.
    GraphEdgeItem* edge() const { return edge_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    // Moves the item and ends the edge at the rectangle's right end.
    void setGeometry(QRectF const& rect) override;
    // The shortest edge that fits the label, and the edge's height, truncated; (0, 0) without an edge.
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

private:
    GraphEdgeItem* edge_ = nullptr;
};

} // namespace Corvane::GUI
