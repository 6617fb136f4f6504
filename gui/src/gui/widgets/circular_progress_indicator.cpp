/*
 * Paints a status disc and drives the motion of the busy ones from a single animation. setStatus
 * enters a light into the animator's set or takes it out; on each frame the animator repaints the
 * lights in the set, and their paintEvent reads the shared angle back from it, so busy lights turn
 * in step. The setters for value, range and diameter only store, and the next paint picks the
 * numbers up.
 */
#include "gui/widgets/circular_progress_indicator.h"

#include <QBrush>
#include <QEasingCurve>
#include <QPainter>

#include "core/theme.h"

namespace Corvane::GUI {

namespace {

// Held by a plain pointer that nothing here deletes, so the destructor of a light that goes late
// can still call remove on it.
CircularProgressIndicatorAnimator* const shared_animator = new CircularProgressIndicatorAnimator;

QColor status_color(CircularProgressIndicator::Status status)
{
    Theme const& theme = *Theme::instance();
    switch (status) {
    case CircularProgressIndicator::Inactive: return theme.inactive_traffic_light_color();
    case CircularProgressIndicator::Busy: return theme.yellow_traffic_light_color();
    case CircularProgressIndicator::Succeeded: return theme.green_traffic_light_color();
    case CircularProgressIndicator::Failed: return theme.red_traffic_light_color();
    }
    return QColor();
}

} // namespace

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent)
{
    rim_gradient_.setCoordinateMode(QGradient::StretchToDeviceMode);
    rim_gradient_.setCenter(0.5, 0.5);
}

CircularProgressIndicator::~CircularProgressIndicator()
{
    CircularProgressIndicatorAnimator::shared().remove(this);
}

void CircularProgressIndicator::setDiameter(double diameter)
{
    diameter_ = diameter;
}

void CircularProgressIndicator::setMinimum(int minimum)
{
    minimum_ = minimum;
}

void CircularProgressIndicator::setMaximum(int maximum)
{
    maximum_ = maximum;
}

void CircularProgressIndicator::setValue(int value)
{
    value_ = value;
}

void CircularProgressIndicator::setStatus(Status status)
{
    status_ = status;
    if (status == Busy) {
        CircularProgressIndicatorAnimator::shared().add(this);
        repaint();
    } else if (status == Succeeded || status == Failed) {
        CircularProgressIndicatorAnimator::shared().remove(this);
        repaint();
    }
}

// A busy light is repainted by the animator anyway.
void CircularProgressIndicator::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (status_ != Busy)
        repaint();
}

void CircularProgressIndicator::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (status_ != Busy)
        repaint();
}

// The disc sits at the left edge, centred vertically. A busy light has a rim of a turning gradient and an
// inner disc of the base colour with a pie of the light's colour: the value's fraction of the range,
// clockwise from twelve o'clock.
void CircularProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color = status_color(status_);
    if (underMouse())
        color = color.darker(120);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    QRectF const outer(0, height() * 0.5 - diameter_ * 0.5, diameter_, diameter_);
    if (status_ != Busy) {
        painter.drawEllipse(outer);
        return;
    }

    QRectF const inner = outer.adjusted(2.5, 2.5, -2.5, -2.5);
    // Setting a stop at a position that already has one replaces it, so repeated paints do not
    // pile up stops.
    rim_gradient_.setColorAt(1.0, color.lighter(200));
    rim_gradient_.setColorAt(0.75, color.darker(120));
    rim_gradient_.setAngle(CircularProgressIndicatorAnimator::shared().currentValue().toDouble());
    painter.setBrush(QBrush(rim_gradient_));
    painter.drawEllipse(outer);
    painter.setBrush(QBrush(Theme::instance()->base_color(), Qt::SolidPattern));
    painter.drawEllipse(inner);

    painter.setPen(color);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    // An empty range would divide by zero below, so it counts as full.
    if (maximum_ == minimum_ || value_ == maximum_) {
        painter.drawEllipse(inner);
    } else {
        // drawPie counts in sixteenths of a degree, anticlockwise when positive. For 25 in a range
        // of 0 to 100 the span is 3.6 * 25 * -16 = -1440, a quarter turn clockwise from 90 * 16,
        // twelve o'clock.
        double const span = (360.0 / (maximum_ - minimum_)) * (value_ - minimum_) * -16;
        painter.drawPie(inner, 90 * 16, static_cast<int>(span));
    }
}

CircularProgressIndicatorAnimator::CircularProgressIndicatorAnimator()
{
    setDuration(750);
    setEasingCurve(QEasingCurve::Linear);
    // The gradient's angle grows anticlockwise, so a falling value turns the rim clockwise; after
    // 0 the next loop goes on at 359.
    setStartValue(359.0);
    setEndValue(0.0);
    setLoopCount(-1);
}

CircularProgressIndicatorAnimator& CircularProgressIndicatorAnimator::shared()
{
    return *shared_animator;
}

void CircularProgressIndicatorAnimator::add(CircularProgressIndicator* indicator)
{
    indicators_.insert(indicator);
    // The same object is started again when the set next fills, so stopping must not delete it.
    if (indicators_.size() == 1)
        start(QAbstractAnimation::KeepWhenStopped);
}

void CircularProgressIndicatorAnimator::remove(CircularProgressIndicator* indicator)
{
    indicators_.remove(indicator);
    if (indicators_.isEmpty())
        stop();
}

void CircularProgressIndicatorAnimator::updateCurrentValue(QVariant const&)
{
    // repaint paints at once, inside this loop; a paint that added or removed a light would change
    // the set being walked.
    for (CircularProgressIndicator* indicator : indicators_)
        indicator->repaint();
}

} // namespace Corvane::GUI
