/*
 * Draws a triangle that fills its widget, turns it about the centre of its bounding box and
 * reports clicks on it. A new angle ends up in setAngle, either directly or step by step from an
 * animation, and each call schedules a repaint that computes the polygon afresh from the current
 * size and angle.
 */
#include "gui/widgets/rotateable_triangle.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTransform>

namespace Corvane::GUI {

RotateableTriangle::RotateableTriangle(QWidget* parent) : QWidget(parent)
{}

void RotateableTriangle::setAngle(double angle)
{
    angle_ = angle;
    update();
}

void RotateableTriangle::setRotationTime(int milliseconds)
{
    rotation_time_ = milliseconds;
}

void RotateableTriangle::setAngleAnimate(double angle)
{
    // The animation writes the "angle" property, so each step goes through setAngle and repaints.
    // It deletes itself when it stops, or goes with the widget, its parent.
    auto* const animation = new QPropertyAnimation(this, "angle", this);
    animation->setStartValue(angle_);
    animation->setEndValue(angle);
    animation->setDuration(rotationTime());
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QPolygonF RotateableTriangle::triangle_polygon() const
{
    double const w = width();
    double const h = height();
    QPolygonF const triangle(QVector<QPointF>{QPointF(0, 0), QPointF(w, 0), QPointF(w / 2, h)});
    QPointF const centre = triangle.boundingRect().center();
    // A QTransform applies the last call first: centre to origin, turn, move back. In a 10 by 10
    // widget at -90 the tip (5, 10) becomes (0, 5), then (5, 0), then (10, 5), pointing right.
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(angle_);
    turn.translate(-centre.x(), -centre.y());
    return turn.map(triangle);
}

void RotateableTriangle::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    update();
    QWidget::mousePressEvent(event);
}

void RotateableTriangle::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    Q_EMIT triangle_clicked();
    event->accept();
    QWidget::mouseReleaseEvent(event);
}

void RotateableTriangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(pressed_ ? QColor(59, 59, 59) : QColor(134, 134, 134), Qt::SolidPattern));
    painter.drawPolygon(triangle_polygon(), Qt::OddEvenFill);
}

} // namespace Corvane::GUI
