#pragma once

// One transition, drawn as a straight line from a start point to an end point (both in the coordinates of
// the edge's parent item), with an optional filled arrow head at the end and a label centred above the
// line.

#include <QBrush>
#include <QGraphicsItem>
#include <QLineF>
#include <QPen>

namespace Corvane::GUI {

class GraphEdgeItemLabel;
class GraphNodeItem;

// GUI thread only; owned by its parent item. Set the start and the end right after construction: the
// bounding rectangle is computed by them.
class GraphEdgeItem : public QGraphicsItem {
public:
    explicit GraphEdgeItem(QGraphicsItem* parent);

    // Stored only: nothing is recomputed or repainted.
    void setEdgePen(QPen const& pen);
    void setArrowPen(QPen const& pen);
    void setArrowBrush(QBrush const& brush);

    QPen const& edgePen() const { return edge_pen_; }
    QPen const& arrowPen() const { return arrow_pen_; }
    QBrush const& arrowBrush() const { return arrow_brush_; }
    QLineF const& line() const { return line_; }
    GraphEdgeItemLabel* label() const { return label_; }
    bool showArrow() const { return show_arrow_; }

    void setStart(QPointF const& point);
    // The middle of the node's right side.
    void setStart(GraphNodeItem const* node);
    // Also places the label over the middle of the line.
    void setEnd(QPointF const& point);
    // The middle of the node's left side.
    void setEnd(GraphNodeItem const* node);
    void setShowArrow(bool show_arrow);

    // The shortest edge on which the label fits: its width and a margin of 10 on each side.
    double minimum_length_for_label() const;
    // Recomputes the bounding rectangle from the line, the arrow and the label.
    void layout();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    QLineF line_;
    QPen edge_pen_;
    QPen arrow_pen_;
    QBrush arrow_brush_;
    GraphEdgeItemLabel* label_ = nullptr;
    QRectF bounding_rect_;
    bool show_arrow_ = true;
};

} // namespace Corvane::GUI
