#pragma once

// The graphics item of one divisible node: its label, a "+" while it can be unfolded, and, when expanded,
// the items of the nodes it divides into, laid out below it as a top-down tree joined by lines. A click
// on the label or the "+" folds or unfolds the node; the node is divided on the first unfolding.

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QGraphicsItem>

namespace Corvane::GUI {

class DivisibleNode;
class ExtendedGraphicsTextItem;

// GUI thread only. The origin is the top centre of the label; the node tree must outlive the item. The
// children are made on the first expansion and kept; collapsing hides them.
class DivisibleNodeGraphicsItem : public QGraphicsItem {
public:
    DivisibleNodeGraphicsItem(DivisibleNode& node, DivisibleNodeGraphicsItem* parent);
    ~DivisibleNodeGraphicsItem() override;

    // Unfolds (dividing the node the first time) or folds the item, and with `recursive` every item below
    // it too. Does nothing for a node that cannot divide.
    void set_expanded(bool expand, bool recursive);
    // Places the label, the "+" and the children, draws the lines, and lays the parents out again; the root
    // sets its scene's rectangle to the visible items. Each item is laid out once, so a change costs the
    // depth of the item plus one pass over the scene.
    void relayout();

    bool expanded() const { return expanded_; }
    DivisibleNode& node() const { return node_; }
    QList<DivisibleNodeGraphicsItem*> const& children() const { return children_; }
    ExtendedGraphicsTextItem* label() const { return label_; }
    ExtendedGraphicsTextItem* expander() const { return expander_; }
    QPainterPath const& path() const { return path_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // set_expanded without any layout.
    void apply_expansion(bool expand, bool recursive);
    // This item alone, from its children's current rectangles.
    void layout_self();
    // Every item below this one, children before parents, then this one.
    void layout_subtree();
    // The items above this one, nearest first, then the scene rectangle.
    void layout_ancestors();
    // The scene's rectangle becomes the union of its visible items' rectangles.
    void fit_scene_rect();

    DivisibleNode& node_;
    DivisibleNodeGraphicsItem* parent_item_;
    QRectF bounding_rect_;
    ExtendedGraphicsTextItem* label_;
    ExtendedGraphicsTextItem* expander_;
    QPainterPath path_;
    QList<DivisibleNodeGraphicsItem*> children_;
    bool expanded_ = false;
};

} // namespace Corvane::GUI
