/*
 * Draws a graph node as an ellipse and picks the pen by whether the session has a name for the
 * bound node. That is looked up once, while binding, and painting reads only the stored flag, so a
 * name given later shows only after the node is bound again. Hover events go to the base class
 * first and are then announced as signals.
 */
#include "gui/debug_viewer/graph_node_item.h"

#include <QCursor>
#include <QPainter>

#include "lts/machine.h"
#include "lts/node.h"
#include "sessions/session.h"

namespace Corvane::GUI {

GraphNodeItem::GraphNodeItem(Behaviour const* behaviour, QGraphicsItem* parent)
    : QGraphicsObject(parent), behaviour_(behaviour)
{
    setCursor(Qt::PointingHandCursor);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setAcceptHoverEvents(true);
}

GraphNodeItem::~GraphNodeItem() = default;

void GraphNodeItem::setSize(QSizeF const& size)
{
    width_ = size.width();
    height_ = size.height();
}

void GraphNodeItem::setPen(QPen const& pen)
{
    pen_ = pen;
    named_node_pen_ = pen;
    update();
}

void GraphNodeItem::setNamedNodePen(QPen const& pen)
{
    named_node_pen_ = pen;
}

void GraphNodeItem::setNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                            boost::intrusive_ptr<Machine> const& machine, Node const& node,
                            SessionActionTracker& tracker)
{
    session_ = session;
    machine_ = machine;
    // The item owns the clone, so the caller's node may go away after the call.
    node_ = node.clone();
    // A result of 0 means no name; without a session the node counts as unnamed.
    named_ = session_ && session_->name_for_node(machine_, *node_) != 0;
    tracker_ = &tracker;
}

void GraphNodeItem::setNode()
{
    session_.reset();
    machine_.reset();
    node_.reset();
    named_ = false;
}

QRectF GraphNodeItem::boundingRect() const
{
    // The rectangle is centred on the origin, so setPos() places the centre: a size of 20 by 20
    // gives (-10, -10, 20, 20).
    return QRectF(-width_ / 2, -height_ / 2, width_, height_);
}

void GraphNodeItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->setPen(named_ ? named_node_pen_ : pen_);
    painter->drawEllipse(boundingRect());
}

void GraphNodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsObject::hoverEnterEvent(event);
    Q_EMIT hover_enter();
}

void GraphNodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsObject::hoverLeaveEvent(event);
    Q_EMIT hover_leave();
}

} // namespace Corvane::GUI
