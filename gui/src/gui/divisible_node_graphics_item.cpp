/*
 * Turns a click on a node's label or "+" into a changed tree of items and a fresh layout.
 * set_expanded first lets apply_expansion divide nodes and make child items, then has the geometry
 * computed from the bottom up, because layout_self reads the rectangles its children already have.
 * The pass ends at the root, which resizes the scene. Painting uses just the path and rectangle
 * that layout_self stored, so a change of state shows after a layout and not before.
 */
#include "gui/divisible_node_graphics_item.h"

#include <algorithm>

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPen>

#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {

namespace {

// The gap between the label and the line below it.
constexpr double label_gap = 5;
// The length of each line segment: the stem to the bar, and each drop from the bar.
constexpr double segment = 10;
// The gap between the end of a line and what it leads to (the "+", or a child).
constexpr double end_gap = 5;
// The horizontal space between siblings.
constexpr double sibling_spacing = 10;

void style_text_item(ExtendedGraphicsTextItem& item, QColor const& colour, QString const& text, QString const& tool_tip,
                     Qt::CursorShape cursor)
{
    Theme const& theme = *Theme::instance();
    item.setFont(theme.fixed_width_font());
    item.setPen(QPen(colour));
    item.setBrush(QBrush(colour));
    item.setText(text);
    item.setToolTip(tool_tip);
    item.setCursor(QCursor(cursor));
    item.setHighlightOnHover(true);
}

} // namespace

DivisibleNodeGraphicsItem::DivisibleNodeGraphicsItem(DivisibleNode& node, DivisibleNodeGraphicsItem* parent)
    : QGraphicsItem(parent), node_(node), parent_item_(parent), label_(new ExtendedGraphicsTextItem(this)),
      expander_(new ExtendedGraphicsTextItem(this))
{
    Theme const& theme = *Theme::instance();
    style_text_item(*label_, theme.machine_hierarchy_edge_color(), node_.short_text(), node_.long_text(),
                    Qt::PointingHandCursor);
    style_text_item(*expander_, theme.prompt_color(), QStringLiteral("+"), QStringLiteral("Click to divide"),
                    Qt::ArrowCursor);
    // The parent lays itself out once its new children are all there.
    layout_self();
}

// The text items and the child items were made with this item as their parent, so QGraphicsItem's
// destructor deletes them; the raw pointers here need no delete.
DivisibleNodeGraphicsItem::~DivisibleNodeGraphicsItem() = default;

void DivisibleNodeGraphicsItem::set_expanded(bool expand, bool recursive)
{
    if (!node_.can_divide())
        return;
    // The whole change first, then one layout pass over what it touched and the items above it.
    apply_expansion(expand, recursive);
    // A recursive change may alter every rectangle below, so the whole subtree is measured again.
    // Otherwise the children's rectangles still hold, as new items lay themselves out in their
    // constructor.
    if (recursive)
        layout_subtree();
    else
        layout_self();
    layout_ancestors();
}

void DivisibleNodeGraphicsItem::apply_expansion(bool expand, bool recursive)
{
    if (!node_.can_divide())
        return;
    if (expand) {
        // The division runs here, on the GUI thread; nothing else waits on this canceller.
        Canceller canceller;
        node_.ensure_divided(canceller);
        // A cancelled division left the node undivided: it stays folded, so that the next click divides.
        expanded_ = node_.divided();
        if (children_.isEmpty())
            for (std::unique_ptr<DivisibleNode> const& child : node_.child_processes())
                children_.append(new DivisibleNodeGraphicsItem(*child, this));
    } else {
        // The expanded_ flags below are untouched by a plain fold, so unfolding again brings back
        // the subtree as it was.
        expanded_ = false;
    }
    // When unfolding, this also descends into the items just made, and so goes on down to nodes
    // that cannot divide.
    if (recursive)
        for (DivisibleNodeGraphicsItem* child : children_)
            child->apply_expansion(expand, true);
}

void DivisibleNodeGraphicsItem::layout_subtree()
{
    for (DivisibleNodeGraphicsItem* child : children_)
        child->layout_subtree();
    layout_self();
}

void DivisibleNodeGraphicsItem::layout_ancestors()
{
    // The loop leaves item at the root. Called on the root itself it lays out nothing, so callers
    // run layout_self on their own item first.
    DivisibleNodeGraphicsItem* item = this;
    for (; item->parent_item_ != nullptr; item = item->parent_item_)
        item->parent_item_->layout_self();
    item->fit_scene_rect();
}

void DivisibleNodeGraphicsItem::relayout()
{
    layout_self();
    layout_ancestors();
}

void DivisibleNodeGraphicsItem::layout_self()
{
    // Must come before bounding_rect_ changes, because the scene's index still files the item
    // under the old rectangle.
    prepareGeometryChange();
    path_ = QPainterPath();
    QSizeF const label_size = label_->boundingRect().size();
    double const tw = label_size.width();
    double const th = label_size.height();

    // Example with a 40 by 20 label and two children 30 and 50 wide, both 20 high: the bar is at y
    // 35, the drops end at 45 and the children start at 50. The row is 30 + 50 + 10 = 90 wide and
    // starts at -45, which puts the children at x -30 and 20; the rectangle is 90 by 70.
    if (expanded_ && !children_.isEmpty()) {
        expander_->hide();
        double const y_bar = th + label_gap + segment;
        double const y_drop = y_bar + segment;
        double const y_kids = y_drop + end_gap;

        double row_width = sibling_spacing * (children_.size() - 1);
        double height = 0;
        for (DivisibleNodeGraphicsItem* child : children_) {
            row_width += child->boundingRect().width();
            height = std::max(height, child->boundingRect().height());
        }
        double const width = std::max(tw, row_width);

        // A lone child goes straight under the label. Under a 100 wide label a 40 wide child
        // starts at -20 and lands on x 0; starting at -50 would put it at -30.
        double x = children_.size() == 1 ? -children_.front()->boundingRect().width() / 2 : -width / 2;
        for (DivisibleNodeGraphicsItem* child : children_) {
            double const child_width = child->boundingRect().width();
            // A child's origin is its top centre, hence the added half width.
            child->setPos(x + child_width / 2, y_kids);
            child->show();
            x += child_width + sibling_spacing;
        }
        // With one child the stem and the drop already meet at x 0, so no bar is needed.
        if (children_.size() >= 2) {
            path_.moveTo(children_.front()->pos().x(), y_bar);
            path_.lineTo(children_.back()->pos().x(), y_bar);
        }
        for (DivisibleNodeGraphicsItem* child : children_) {
            path_.moveTo(child->pos().x(), y_bar);
            path_.lineTo(child->pos().x(), y_drop);
        }
        label_->setPos(0, th / 2);
        path_.moveTo(0, th + label_gap);
        path_.lineTo(0, y_bar);
        bounding_rect_ = QRectF(-width / 2, 0, width, y_kids + height);
    } else {
        label_->setPos(0, th / 2);
        if (node_.can_divide()) {
            double const ph = expander_->boundingRect().height();
            // The text item is centred on its position, hence ph / 2. With a label and a "+" both
            // 20 high, the "+" is centred at y 50 and the rectangle is 60 high.
            expander_->setPos(0, th + label_gap + segment + end_gap + ph / 2);
            expander_->show();
            path_.moveTo(0, th + label_gap);
            path_.lineTo(0, th + label_gap + segment);
            bounding_rect_ = QRectF(-tw / 2, 0, tw, th + label_gap + segment + end_gap + ph);
            // Folded children stay in the scene for the next unfolding and must be hidden, or they
            // would still be drawn and counted by fit_scene_rect.
            for (DivisibleNodeGraphicsItem* child : children_)
                child->hide();
        } else {
            expander_->hide();
            bounding_rect_ = QRectF(-tw / 2, 0, tw, th);
        }
    }
    update();
}

void DivisibleNodeGraphicsItem::fit_scene_rect()
{
    if (QGraphicsScene* const owner = scene()) {
        QRectF visible;
        // Goes over all items of the scene, not just this tree. Hidden ones are left out, so
        // folding a node shrinks the scene again.
        for (QGraphicsItem* item : owner->items())
            if (item->isVisible()) {
                QRectF const rect = item->sceneBoundingRect();
                if (!rect.isNull())
                    visible |= rect;
            }
        owner->setSceneRect(visible);
    }
}

QRectF DivisibleNodeGraphicsItem::boundingRect() const
{
    return bounding_rect_;
}

void DivisibleNodeGraphicsItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->setPen(Theme::instance()->machine_hierarchy_edge_color());
    painter->drawPath(path_);
}

void DivisibleNodeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Qt delivers the press already accepted; the base class ignores it for an item that is
    // neither selectable nor movable. Without this call the test below would return every time.
    QGraphicsItem::mousePressEvent(event);
    if (event->isAccepted() || !node_.can_divide())
        return;
    QGraphicsScene* const owner = scene();
    if (owner == nullptr)
        return;
    // itemAt needs the view's transform to place items that ignore transformations; a scene
    // without a view gets the identity.
    QTransform const transform = owner->views().isEmpty() ? QTransform() : owner->views().front()->transform();
    QGraphicsItem* const hit = owner->itemAt(event->scenePos(), transform);
    // A press that a child item ignored can arrive here too. Comparing with this item's own two
    // texts keeps it, and presses on the lines or gaps, from folding this node.
    if (hit == label_ || hit == expander_) {
        event->accept();
        set_expanded(!expanded_, false);
    }
}

} // namespace Corvane::GUI
