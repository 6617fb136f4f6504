/*
 * Marks the loop of a behaviour inside its row. A relayout turns the loop's start index into a
 * position among the row's nodes, recolours the edges from there on, and rebuilds the arrow head
 * and the line back in this item's own coordinates. It reads the positions of the row's nodes and
 * edges, so those must be placed first.
 */
#include "gui/debug_viewer/error_items/loop_behaviour_error_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsPathItem>
#include <QPolygonF>

#include "core/theme.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI {

namespace {

// The side of the arrow head's triangle, and how far above the target node the line runs back.
constexpr double arrow_size = 10;
// Must stay above the arrow head's height, 10 * cos(30°) or about 8.66, or the horizontal part of
// the line would cut through the head.
constexpr double rise = 15;

} // namespace

// Keeps a pointer to the behaviour and reads it again at every relayout, so the behaviour must
// outlive this item.
LoopBehaviourErrorItem::LoopBehaviourErrorItem(LoopBehaviour const& behaviour,
                                               std::shared_ptr<ProcessCompiler::Session> const&, CounterexampleItem&,
                                               QGraphicsItem* parent)
    : BehaviourErrorItem(parent), behaviour_(&behaviour), loop_line_(new QGraphicsPathItem(this)),
      arrow_head_(new QGraphicsPathItem(this))
{
    QColor const& colour = Theme::instance()->error_color();
    loop_line_->setPen(QPen(colour));
    loop_line_->setBrush(Qt::NoBrush);
    arrow_head_->setPen(QPen(colour));
    arrow_head_->setBrush(QBrush(colour, Qt::SolidPattern));
    loop_line_->setPos(0, 0);
    arrow_head_->setPos(0, 0);
}

void LoopBehaviourErrorItem::set_view_taus(bool view_taus)
{
    view_taus_ = view_taus;
    BehaviourErrorItem::set_view_taus(view_taus);
}

bool LoopBehaviourErrorItem::hide_last_node() const
{
    return true;
}

void LoopBehaviourErrorItem::relayout(unsigned int offset, QList<GraphEdgeItem*> const& edges,
                                      QList<GraphNodeItem*> const& nodes, QList<unsigned int> const& hidden_columns)
{
    unsigned int start = behaviour_->loop_start_index();
    // With taus hidden, the start index moves left by the number of hidden columns before it:
    // start 5 with hidden columns 1, 3 and 7 becomes 3. Each column must be listed once, or the
    // unsigned subtraction could wrap.
    if (!view_taus_ && start > 0)
        start -= static_cast<unsigned int>(
            std::count_if(hidden_columns.begin(), hidden_columns.end(), [&](unsigned int h) { return h < start; }));

    // The loop's first node, or the nearest drawn node before it.
    int target = static_cast<int>(start + offset);
    // An empty node list gives -1 here, which the test below catches before it indexes the list.
    if (target >= nodes.size())
        target = nodes.size() - 1;
    while (target > 0 && nodes[target] == nullptr)
        --target;
    if (target < 0 || nodes[target] == nullptr || edges.isEmpty())
        return;

    QColor const& colour = Theme::instance()->error_color();
    // Only the colour of the edge's own pen changes, so its width and style survive.
    for (int i = target; i < edges.size(); ++i) {
        GraphEdgeItem* const edge = edges[i];
        QPen pen = edge->edgePen();
        pen.setColor(colour);
        edge->setEdgePen(pen);
        edge->setArrowBrush(QBrush(colour, Qt::SolidPattern));
        edge->setArrowPen(QPen(colour));
        edge->setShowArrow(true);
        edge->label()->setPen(QPen(colour));
        edge->label()->setBrush(QBrush(colour, Qt::SolidPattern));
        edge->update();
        edge->label()->update();
    }

    GraphNodeItem const* const node = nodes[target];
    QRectF const r = node->boundingRect();
    // The tip of the arrow is the middle of the node's top edge, mapped from the node's
    // coordinates into this item's.
    QPointF const p = mapFromItem(node, QPointF(r.x() + r.width() / 2, r.y()));

    // Half the base and the height of an equilateral triangle of side 10: dx is 5 and dy about
    // 8.66, so the head points down at p.
    double const dx = arrow_size * std::sin(M_PI / 6);
    double const dy = arrow_size * std::cos(M_PI / 6);
    QPainterPath head;
    head.addPolygon(QPolygonF({p, QPointF(p.x() - dx, p.y() - dy), QPointF(p.x() + dx, p.y() - dy), p}));
    arrow_head_->setPath(head);

    GraphEdgeItem const* const last = edges.last();
    QPointF const q = mapFromItem(last, last->line().p2());
    QPainterPath line;
    line.moveTo(q);
    line.lineTo(q.x(), p.y() - rise);
    line.lineTo(p.x(), p.y() - rise);
    line.lineTo(p);
    loop_line_->setPath(line);
}

QRectF LoopBehaviourErrorItem::boundingRect() const
{
    return QRectF();
}

void LoopBehaviourErrorItem::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*)
{}

void LoopBehaviourErrorItem::setGeometry(QRectF const& rect)
{
    prepareGeometryChange();
    QGraphicsLayoutItem::setGeometry(rect);
    // The paths are in coordinates relative to this position, so moving the item without a new
    // relayout would shift them off their nodes.
    setPos(rect.topLeft());
}

QSizeF LoopBehaviourErrorItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    return QSizeF(0, 0);
}

} // namespace Corvane::GUI
