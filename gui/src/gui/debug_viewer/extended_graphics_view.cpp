/*
 * Adds a limited zoom and its own double-click delivery to the graphics view. The visible scene
 * rectangle is worked out from the scroll bars and the transform, the current scale follows from
 * that rectangle, and scale uses the current scale to keep a zoom within its limits.
 */
#include "gui/debug_viewer/extended_graphics_view.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTransform>

namespace Corvane::GUI {

namespace {

constexpr double maximum_scale = 2.0;

double clamped_scale(double scale)
{
    return scale > maximum_scale ? maximum_scale : std::max(0.0, scale);
}

} // namespace

ExtendedGraphicsView::ExtendedGraphicsView(QWidget* parent) : QGraphicsView(parent)
{}

ExtendedGraphicsView::ExtendedGraphicsView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{}

QPointF ExtendedGraphicsView::centerPoint() const
{
    return mapToScene(QPoint(width() / 2, height() / 2));
}

QRectF ExtendedGraphicsView::visibleRect() const
{
    // Scroll bar values are positions in the transformed scene, so this rectangle has to go
    // through the inverse transform to become scene coordinates.
    QRectF const shown(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width() - 1,
                       viewport()->height() - 1);
    return transform().inverted().mapRect(shown);
}

std::pair<double, double> ExtendedGraphicsView::scaleFactor() const
{
    QRectF const visible = visibleRect();
    return {width() / visible.width(), height() / visible.height()};
}

void ExtendedGraphicsView::scale(double sx, double sy)
{
    auto const [cx, cy] = scaleFactor();
    double const tx = clamped_scale(sx * cx);
    double const ty = clamped_scale(sy * cy);
    // The base class multiplies the present transform, so the clamped target is turned back into a
    // factor. At a scale of 1.5, a zoom by 2 asks for 3, is clamped to 2 and is applied as 2 /
    // 1.5, about 1.33.
    QGraphicsView::scale(tx / cx, ty / cy);
}

void ExtendedGraphicsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Every view of the program has a scene before it is shown; without one nobody takes the double click.
    QGraphicsScene* const shown = scene();
    if (shown == nullptr) {
        event->ignore();
        return;
    }
    QGraphicsSceneMouseEvent double_click(QEvent::GraphicsSceneMouseDoubleClick);
    double_click.setWidget(viewport());
    QPointF const position = mapToScene(event->pos());
    QPoint const screen_position = event->globalPos();
    double_click.setButtonDownScenePos(event->button(), position);
    double_click.setButtonDownScreenPos(event->button(), screen_position);
    double_click.setScenePos(position);
    double_click.setScreenPos(screen_position);
    // No movement belongs to a double click, so the last position equals the current one.
    double_click.setLastScenePos(position);
    double_click.setLastScreenPos(screen_position);
    double_click.setButtons(event->buttons());
    // Starts unaccepted, so that the state after delivery tells whether the scene took the click.
    double_click.setAccepted(false);
    double_click.setButton(event->button());
    double_click.setModifiers(event->modifiers());
    // Delivery is synchronous, so the event can live on the stack and its result can be read right
    // after.
    QCoreApplication::sendEvent(shown, &double_click);
    event->setAccepted(double_click.isAccepted());
}

} // namespace Corvane::GUI
