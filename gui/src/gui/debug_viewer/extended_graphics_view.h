#pragma once

// The graphics view that the debugger and the graph windows stand on: a zoom clamped to a scale of 2,
// the visible part of the scene and the current scale for the windows' zoom sliders, and a double click
// that is always offered to the scene.

#include <utility>

#include <QGraphicsView>

namespace Corvane::GUI {

// GUI thread only. Every scale here is measured as the size of the whole view widget (frame and scroll
// bars included) over the size of the visible scene rectangle.
class ExtendedGraphicsView : public QGraphicsView {
    Q_OBJECT

public:
    explicit ExtendedGraphicsView(QWidget* parent = nullptr);
    ExtendedGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // The scene point under the middle of the view.
    QPointF centerPoint() const;
    // The part of the scene shown in the viewport, as the scroll bars and the transform place it.
    QRectF visibleRect() const;
    // (horizontal, vertical) scale.
    std::pair<double, double> scaleFactor() const;
    // Zooms by the factors, but never beyond a scale of 2 on either axis (nor below 0). Hides
    // QGraphicsView::scale.
    void scale(double sx, double sy);

protected:
    // Sends the scene a double click at the pointer and leaves the event accepted exactly when the scene
    // accepted it; the view's own double-click handling is not used.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace Corvane::GUI
