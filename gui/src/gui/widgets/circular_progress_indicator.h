#pragma once

// The small round status light of the main window's rows and task indicator: a disc in a traffic-light
// colour of the theme. While busy its rim turns and its inner disc fills clockwise from twelve o'clock
// with the fraction of a value between a minimum and a maximum. One shared animator turns every busy
// light of the process.

#include <QConicalGradient>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

namespace Corvane::GUI {

// Lives on the GUI thread. None of the setters repaints: a busy light shows new values at the
// animator's next frame.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT

public:
    enum Status { Inactive = 0, Busy = 1, Succeeded = 2, Failed = 3 };

    explicit CircularProgressIndicator(QWidget* parent);
    ~CircularProgressIndicator() override;

    double diameter() const { return diameter_; }
    void setDiameter(double diameter);
    int minimum() const { return minimum_; }
    void setMinimum(int minimum);
    int maximum() const { return maximum_; }
    void setMaximum(int maximum);
    int value() const { return value_; }
    Status status() const { return status_; }
    // Busy joins the shared animation and repaints; succeeded and failed leave it and repaint; any other
    // status is only stored.
    void setStatus(Status status);

public Q_SLOTS:
    void setValue(int value);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double diameter_ = 5.0;
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    Status status_ = Inactive;
    QConicalGradient rim_gradient_;
};

// Turns the rims of the busy lights: its value runs from 359 down to 0 degrees every 750 ms, and each
// step repaints every light of its set at once. It runs only while the set is not empty. One shared
// instance, made when the library is loaded and never destroyed; GUI thread only.
class CircularProgressIndicatorAnimator : public QVariantAnimation {
public:
    CircularProgressIndicatorAnimator();

    static CircularProgressIndicatorAnimator& shared();

    QSet<CircularProgressIndicator*> const& indicators() const { return indicators_; }
    // Adds the light; the first one starts the animation.
    void add(CircularProgressIndicator* indicator);
    // Removes the light (if it is there); the animation stops when none is left.
    void remove(CircularProgressIndicator* indicator);

protected:
    void updateCurrentValue(QVariant const& value) override;

private:
    QSet<CircularProgressIndicator*> indicators_;
};

} // namespace Corvane::GUI
