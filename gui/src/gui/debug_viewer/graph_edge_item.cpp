/*
 * Keeps a line between two points and, when painting, works out the arrow head from the line's
 * direction. Changing an endpoint or the arrow's visibility ends in layout(), which joins the
 * boxes of line and label into the rectangle that boundingRect() gives the scene. Only setting the
 * end moves the label, using the start known by then, so set the start first.
 */
#include "gui/debug_viewer/graph_edge_item.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"

namespace Corvane::GUI {

namespace {

// Length of the arrow head's sides, and the room kept at the line's end for the label.
constexpr double arrow_size = 10.0;

} // namespace

GraphEdgeItem::GraphEdgeItem(QGraphicsItem* parent)
    : QGraphicsItem(parent), line_(0, 0, 0, 0), label_(new GraphEdgeItemLabel(this))
{
    // Painting is cached as pixels, so a pen or brush that is merely stored shows only once
    // something causes a repaint.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void GraphEdgeItem::setEdgePen(QPen const& pen)
{
    edge_pen_ = pen;
}

void GraphEdgeItem::setArrowPen(QPen const& pen)
{
    arrow_pen_ = pen;
}

void GraphEdgeItem::setArrowBrush(QBrush const& brush)
{
    arrow_brush_ = brush;
}

void GraphEdgeItem::setStart(QPointF const& point)
{
    prepareGeometryChange();
    line_.setP1(point);
    layout();
}

void GraphEdgeItem::setStart(GraphNodeItem const* node)
{
    QRectF const r = node->boundingRect();
    // The point is in the coordinates of the node's parent, so it fits the line only if node and
    // edge share that coordinate system.
    setStart(node->mapToParent(QPointF(r.x() + r.width(), r.y() + r.height() / 2)));
}

void GraphEdgeItem::setEnd(QPointF const& point)
{
    prepareGeometryChange();
    line_.setP2(point);
    QLineF shortened = line_;
    bool const coincide = qFuzzyCompare(line_.x1(), line_.x2()) && qFuzzyCompare(line_.y1(), line_.y2());
    // Leaving out the arrow's part centres the label on the bare shaft: a line from (0, 0) to
    // (110, 0) is cut to 100 and gives x = 50. Coinciding ends have no direction to shorten along.
    if (!coincide)
        shortened.setLength(shortened.length() - arrow_size);
    QPointF const middle = shortened.pointAt(0.5);
    double const height = label_->boundingRect().height();
    label_->setPos(middle.x(), middle.y() - height / 2 - 4);
    layout();
}

void GraphEdgeItem::setEnd(GraphNodeItem const* node)
{
    QRectF const r = node->boundingRect();
    setEnd(node->mapToParent(QPointF(r.x(), r.y() + r.height() / 2)));
}

void GraphEdgeItem::setShowArrow(bool show_arrow)
{
    show_arrow_ = show_arrow;
    layout();
}

double GraphEdgeItem::minimum_length_for_label() const
{
    return label_->boundingRect().width() + 20;
}

void GraphEdgeItem::layout()
{
    // The scene must hear of the change before bounding_rect_ differs, or its index would go on
    // using the old rectangle.
    prepareGeometryChange();
    QRectF const line_box = show_arrow_ ? QRectF(line_.x1(), line_.y1() - 5, line_.x2() - line_.x1(), 10)
                                        : QRectF(line_.x1(), line_.y1(), line_.x2() - line_.x1(), 1);
    QRectF const label_box = parentItem() ? label_->mapToItem(parentItem(), label_->boundingRect()).boundingRect()
                                          : label_->mapToParent(label_->boundingRect()).boundingRect();
    bounding_rect_ = line_box | label_box;
}

QRectF GraphEdgeItem::boundingRect() const
{
    return bounding_rect_;
}

void GraphEdgeItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->setPen(edge_pen_);
    painter->drawLines(&line_, 1);
    if (!show_arrow_)
        return;
    double const length = line_.length();
    if (length <= 0)
        return;
    // acos yields only 0 to pi, so the sign of dy picks the half turn; y grows downwards, hence
    // the mirrored angle for dy >= 0.
    double theta = std::acos(line_.dx() / length);
    if (line_.dy() >= 0)
        theta = 2 * std::numbers::pi - theta;
    constexpr double third = std::numbers::pi / 3;
    QPointF const tip = line_.p2();
    // The corners lie 30 degrees to either side of the shaft. For a line pointing right theta is 2
    // pi, and they are the tip plus (-8.66, 5) and the tip plus (-8.66, -5).
    QPointF const a = tip + QPointF(std::sin(theta - third) * arrow_size, std::cos(theta - third) * arrow_size);
    QPointF const b = tip + QPointF(std::sin(theta - std::numbers::pi + third) * arrow_size,
                                    std::cos(theta - std::numbers::pi + third) * arrow_size);
    painter->setPen(arrow_pen_);
    painter->setBrush(arrow_brush_);
    painter->drawPolygon(QPolygonF({tip, a, b}), Qt::OddEvenFill);
}

} // namespace Corvane::GUI
