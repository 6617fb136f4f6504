#pragma once

// The debugger's graphics scene: a mouse release that nobody accepted falls through to every item under
// the cursor, topmost first, so items can react to a click on release without taking the press (which
// leaves the view free to drag).

#include <QGraphicsScene>

namespace Corvane::GUI {

// GUI thread only.
class ExtendedGraphicsScene : public QGraphicsScene {
public:
    explicit ExtendedGraphicsScene(QObject* parent = nullptr);

protected:
    // After the grabber: each item whose shape contains the point, topmost first, with the position in its
    // own coordinates, until one accepts; unaccepted when none does.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

} // namespace Corvane::GUI
