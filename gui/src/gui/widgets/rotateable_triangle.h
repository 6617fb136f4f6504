#pragma once

// The clickable disclosure triangle of an expandable section: it fills its widget pointing down at angle
// 0 and turns about its centre, animated when asked.

#include <QPolygonF>
#include <QWidget>

namespace Corvane::GUI {

// GUI thread only; owned by its parent.
class RotateableTriangle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle)
    Q_PROPERTY(int rotationTime READ rotationTime WRITE setRotationTime)

public:
    explicit RotateableTriangle(QWidget* parent = nullptr);

    // Degrees, clockwise on the screen; 0 points down, -90 right.
    double angle() const { return angle_; }
    // Stores the angle and schedules a repaint.
    void setAngle(double angle);
    // The duration of setAngleAnimate in milliseconds; 200 at first.
    int rotationTime() const { return static_cast<int>(rotation_time_); }
    void setRotationTime(int milliseconds);
    // Turns from the current angle to the given one over the rotation time, easing out.
    void setAngleAnimate(double angle);

    // The triangle in widget coordinates at the current angle.
    QPolygonF triangle_polygon() const;

Q_SIGNALS:
    // On every release of a press on the triangle, wherever the pointer is released.
    void triangle_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double angle_ = 0.0;
    double rotation_time_ = 200.0;
    bool pressed_ = false;
};

} // namespace Corvane::GUI
