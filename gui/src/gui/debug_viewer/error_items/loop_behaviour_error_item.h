#pragma once

// The error item of a loop behaviour: recolours the row's edges from the loop's first node on and draws a
// line from the end of the row up, back and down onto that node, ending in an arrow head.

#include <memory>

#include "gui/debug_viewer/error_items/behaviour_error_item.h"

class QGraphicsPathItem;

namespace Corvane {
class LoopBehaviour;
} // namespace Corvane

namespace Corvane::GUI {

// GUI thread only. Takes no room of its own; its paths and the recolouring are redone by every relayout.
class LoopBehaviourErrorItem : public BehaviourErrorItem {
public:
    LoopBehaviourErrorItem(LoopBehaviour const& behaviour, std::shared_ptr<ProcessCompiler::Session> const& session,
                           CounterexampleItem& counterexample, QGraphicsItem* parent);

    void relayout(unsigned int offset, QList<GraphEdgeItem*> const& edges, QList<GraphNodeItem*> const& nodes,
                  QList<unsigned int> const& hidden_columns) override;
    // True: the loop closes on an earlier node, so the row draws no node after its last step.
    bool hide_last_node() const override;

    // For tests: the line back to the loop's start and its arrow head.
    QGraphicsPathItem* loop_line() const { return loop_line_; }
    QGraphicsPathItem* arrow_head() const { return arrow_head_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    void setGeometry(QRectF const& rect) override;
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

    // Takes effect at the next relayout.
    void set_view_taus(bool view_taus) override;

private:
    LoopBehaviour const* behaviour_;
    QGraphicsPathItem* loop_line_;
    QGraphicsPathItem* arrow_head_;
    bool view_taus_ = true;
};

} // namespace Corvane::GUI
