#include "gui/divisible_node_graphics_item.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"

namespace Corvane::GUI {

DivisibleNodeGraphicsItem::DivisibleNodeGraphicsItem(DivisibleNode& node, DivisibleNodeGraphicsItem* parent)
    : QGraphicsItem(parent), node_(node), parent_item_(parent), label_(new ExtendedGraphicsTextItem(this)),
      expander_(new ExtendedGraphicsTextItem(this))
{
    label_->setText(node.short_text());
    expander_->setText(QStringLiteral("+"));
}

DivisibleNodeGraphicsItem::~DivisibleNodeGraphicsItem() = default;

void DivisibleNodeGraphicsItem::set_expanded(bool, bool) {}

void DivisibleNodeGraphicsItem::relayout() {}

QRectF DivisibleNodeGraphicsItem::boundingRect() const
{
    return bounding_rect_;
}

void DivisibleNodeGraphicsItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->drawPath(path_);
}

void DivisibleNodeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
}

} // namespace Corvane::GUI
