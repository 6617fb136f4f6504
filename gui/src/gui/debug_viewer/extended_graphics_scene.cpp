/*
 * Offers a mouse release that the normal delivery left unaccepted to the items under the cursor.
 */
#include "gui/debug_viewer/extended_graphics_scene.h"

#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QTransform>

namespace Corvane::GUI {

ExtendedGraphicsScene::ExtendedGraphicsScene(QObject* parent) : QGraphicsScene(parent)
{}

void ExtendedGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted())
        return;
    QList<QGraphicsItem*> const under =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
    for (QGraphicsItem* item : under) {
        // Item handlers read the position in their own coordinates, so it must be mapped anew for
        // each item before the event is sent.
        event->setPos(item->mapFromScene(event->scenePos()));
        sendEvent(item, event);
        if (event->isAccepted())
            return;
    }
}

} // namespace Corvane::GUI
