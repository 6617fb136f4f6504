/*
 * Shows a scene fitted to the viewport until the user zooms, and then leaves the zoom alone.
 * Wheel, double click and pinch all zoom through scale, which recomputes custom_zoom_ from what is
 * visible. Showing, resizing and a changed scene rectangle lead to refit, which does nothing while
 * that flag is set. A scene too large to fit legibly is held at smallest_fit_scale_, recorded in
 * fit_at_smallest_.
 */
#include "gui/widgets/maps_style_view.h"

#include <algorithm>
#include <cmath>

#include <QGestureEvent>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QWheelEvent>

namespace Corvane::GUI {

namespace {

// Zooming out uses the reciprocal, so one step in and one step out cancel; 18 steps in roughly
// double the scale.
constexpr double wheel_step = 1.04;
constexpr double double_click_step = 1.4;

} // namespace

MapsStyleView::MapsStyleView(QWidget* parent) : ExtendedGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::PanGesture);
}

void MapsStyleView::scale(double sx, double sy)
{
    // The base class scales first, because the test below reads the visible rectangle that
    // results. Zooming back close to the fitted view clears custom_zoom_, and refitting resumes.
    // No signal is sent here; the callers emit scale_factor_changed.
    ExtendedGraphicsView::scale(sx, sy);
    fit_at_smallest_ = false;
    custom_zoom_ = currentZoomIsCustom();
}

bool MapsStyleView::currentZoomIsCustom() const
{
    return zoom_is_custom(sceneRect(), visibleRect());
}

// Degenerate cases follow IEEE arithmetic: a zero divisor under a non-zero difference passes, zero over zero
// and negative divisors fail.
bool MapsStyleView::zoom_is_custom(QRectF const& scene, QRectF const& visible)
{
    // The float constant is slightly above 0.1 as a double, so a deviation of exactly a tenth,
    // such as 90 visible of 100, does not count as custom.
    double const threshold = static_cast<double>(0.1f);
    if (std::abs(scene.x() - visible.x()) / scene.x() >= threshold &&
        std::abs(scene.y() - visible.y()) / scene.y() >= threshold)
        return true;
    // Both axes must deviate, since a fitted scene of another shape than the viewport deviates on
    // one. A 400 by 200 scene fitted into a square view shows 400 by 400: the height is off by
    // 1.0, the width by 0, and the zoom is not custom.
    return std::abs(scene.height() - visible.height()) / scene.height() >= threshold &&
           std::abs(scene.width() - visible.width()) / scene.width() >= threshold;
}

void MapsStyleView::refit()
{
    if (!isVisible() || custom_zoom_ || scene() == nullptr)
        return;
    QRectF const shown = scene()->sceneRect();
    bool const was_at_smallest = fit_at_smallest_;
    QSizeF const room = viewport()->size();
    // The smaller ratio is the scale at which the whole scene fits: 4000 by 1000 in a room of 800
    // by 600 gives min(0.2, 0.6) = 0.2. The test for an empty rectangle comes first and prevents a
    // division by zero.
    fit_at_smallest_ = !shown.isEmpty() && std::min(room.width() / shown.width(), room.height() / shown.height()) <
                                               smallest_fit_scale_;
    if (!fit_at_smallest_) {
        fitInView(shown, Qt::KeepAspectRatio);
    } else if (!was_at_smallest || transform().m11() != smallest_fit_scale_) {
        // From the scene's top left corner, where a behaviour starts; later growth keeps the place.
        setTransform(QTransform::fromScale(smallest_fit_scale_, smallest_fit_scale_));
        ensureVisible(QRectF(shown.topLeft(), QSizeF(1, 1)), 0, 0);
    }
    Q_EMIT scale_factor_changed();
}

void MapsStyleView::showEvent(QShowEvent* event)
{
    ExtendedGraphicsView::showEvent(event);
    // This runs at every show; the unique connection keeps refit from being called several times
    // for one change.
    if (scene() != nullptr)
        connect(scene(), SIGNAL(sceneRectChanged(QRectF)), this, SLOT(refit()), Qt::UniqueConnection);
    refit();
    // Cleared only after refit, which tests the flag.
    custom_zoom_ = false;
}

void MapsStyleView::resizeEvent(QResizeEvent* event)
{
    ExtendedGraphicsView::resizeEvent(event);
    refit();
    // At the smallest scale much of the scene may lie outside the view though nobody zoomed, so
    // that state is not taken for a custom zoom.
    custom_zoom_ = !fit_at_smallest_ && currentZoomIsCustom();
}

bool MapsStyleView::event(QEvent* event)
{
    if (event->type() != QEvent::Gesture)
        return ExtendedGraphicsView::event(event);
    auto* const gestures = static_cast<QGestureEvent*>(event);
    if (auto* const pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
        if (!(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
            return ExtendedGraphicsView::event(event);
        // Once a gesture has been handled, wheelEvent passes its events to the base class instead
        // of zooming.
        gestured_ = true;
        double const last = pinch->lastScaleFactor() == 0 ? 1.0 : pinch->lastScaleFactor();
        // The view is scaled by the ratio of the two factors: 1.5 after 1.2 gives 1.25. A last
        // factor of zero is read as 1 to keep the division defined.
        double const factor = pinch->scaleFactor() / last;
        scale(factor, factor);
        Q_EMIT scale_factor_changed();
        update();
        return true;
    }
    if (auto* const pan = static_cast<QPanGesture*>(gestures->gesture(Qt::PanGesture))) {
        gestured_ = true;
        translate(pan->delta().x(), pan->delta().y());
        update();
        return true;
    }
    return ExtendedGraphicsView::event(event);
}

void MapsStyleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    ExtendedGraphicsView::mouseDoubleClickEvent(event);
    // An accepted event was already used, for example by an item in the scene, and must not zoom
    // as well.
    if (event->isAccepted())
        return;
    scale(double_click_step, double_click_step);
    event->accept();
    Q_EMIT scale_factor_changed();
}

// One wheel event is one zoom step, whatever the size of its turn. A mostly horizontal turn does nothing.
void MapsStyleView::wheelEvent(QWheelEvent* event)
{
    if (gestured_) {
        ExtendedGraphicsView::wheelEvent(event);
        return;
    }
    QPoint const turn = event->angleDelta();
    // Equal turns on both axes count as vertical; a turn of (30, -120) zooms out.
    if (std::abs(turn.x()) > std::abs(turn.y()))
        return;
    event->accept();
    if (turn.y() > 0)
        scale(wheel_step, wheel_step);
    else
        scale(1 / wheel_step, 1 / wheel_step);
    Q_EMIT scale_factor_changed();
}

} // namespace Corvane::GUI
