#pragma once

// The busy overlay of the graphical program: a child widget that covers its whole parent, darkens it
// with a radial shadow and shows a ring of fading spokes with a message in a dark box in the middle.
// While the pointer is over the ring it offers a cancel control. It fades in and out, can be asked to
// appear only after a delay (work that ends sooner never shows it), and takes the keyboard focus while
// shown, giving it back afterwards.

#include <QString>
#include <QTimer>
#include <QWidget>

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::GUI {

// Lives on the GUI thread and is owned by its parent, which it tracks in size. Neither the canceller
// nor the widget that had the focus is owned. States: hidden; waiting (shown but transparent, after
// startAfterDelay); running (the frame timer ticks, fading in or steady); fading out (the frame timer
// still ticks until the fade ends).
class ProgressSpinner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage)
    Q_PROPERTY(bool fadeParent READ fadeParent WRITE setFadeParent)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)

public:
    // The parent is required: the spinner watches its size and covers it.
    explicit ProgressSpinner(QWidget* parent);
    ~ProgressSpinner() override;

    // The canceller that a click on the cancel control cancels; null leaves the control without effect.
    void setAllowCancel(Corvane::Canceller* canceller);

    // The text under the ring, shown from the next frame on.
    QString message() const { return message_; }
    void setMessage(QString const& message);
    // The text followed by an ellipsis.
    void setMessageWithEllipsis(QString const& message);

    // Stored and reported only.
    bool fadeParent() const { return fade_parent_; }
    void setFadeParent(bool fade_parent);

    // The opacity of the whole drawing, 0 to 0.9; setting it does not repaint.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

public Q_SLOTS:
    // Shows the spinner and fades it in; nothing while it runs (also while it fades out).
    void start();
    // Shows the spinner transparent and starts it after the delay, unless stop() comes first; nothing
    // while it runs.
    void startAfterDelay(double delay_seconds = 0.3);
    // Gives the focus back and hides the spinner: at once when it is not running, else after fading out.
    void stop();

Q_SIGNALS:
    // The canceller was cancelled from the cancel control.
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void focus_widget_gone();

private:
    bool running() const { return frame_timer_.isActive(); }
    // Remembers the widget to give the focus back to, when it is in the spinner's window; else none.
    void set_focus_widget(QWidget* widget);
    void forget_focus_widget();
    // Whether the pointer is over the widget and within the ring.
    bool pointer_over_cancel_control() const;
    // Animates alpha between the two values; `then` runs when the fade has ended.
    void fade(double from, double to, void (ProgressSpinner::*then)());
    void end_fade_out();
    void paint_cancel_control(QPainter& painter) const;
    // Where the label is drawn, in the spinner's coordinates.
    QRect label_rect(QString const& label) const;
    // The dark box in the middle, in the spinner's coordinates: 100 by 100 pixels, or larger so that the
    // message and the cancel control's label fit in it, in the spinner's font, with a margin.
    QRect message_box() const;
    void paint_spokes(QPainter& painter) const;

    double alpha_ = 0.0;
    QWidget* focus_widget_ = nullptr;
    QString message_;
    QTimer frame_timer_;
    QTimer delay_timer_;
    unsigned frame_counter_ = 0;
    bool fade_parent_ = false;
    Corvane::Canceller* canceller_ = nullptr;
};

} // namespace Corvane::GUI
