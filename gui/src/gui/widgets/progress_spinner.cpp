/*
 * Covers the parent widget with a shaded overlay holding a turning ring, a message and a cancel
 * control. start, directly or through the delay timer, shows the overlay, takes the keyboard focus
 * and starts a fade and the frame timer, whose ticks repaint it. stop gives the focus back and
 * fades out, and end_fade_out then stops the frames and hides the widget. The fades change only
 * alpha_, which the next frame picks up. label_rect and message_box repeat the geometry that
 * paintEvent uses, so the two must change together.
 */
#include "gui/widgets/progress_spinner.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QResizeEvent>

#include "core/pretty_print.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {

namespace {

// The box in the middle and the ring of spokes in it: at least this wide and high, and wider or higher
// as the label needs, with the margin around the label.
constexpr int box_size = 100;
constexpr int label_margin = 10;
constexpr int box_corner_radius = 10;
constexpr int spoke_count = 13;
constexpr int spoke_length = 7;
constexpr int spoke_width = 2;
constexpr int inner_radius = 10;
// The ring's outer radius, within which the pointer is over the cancel control.
constexpr int ring_radius = inner_radius + spoke_length;
constexpr double minimum_spoke_opacity = 0.25;
// With the frame rate, sets how far behind the brightest spoke a spoke has faded to the minimum:
// 0.6 × 60 / 100, that is 36 % of a turn.
constexpr double fade_fraction = 0.6;
// Also the number of steps in one turn of the ring, so changing it leaves the turn at about a
// second but alters the fade. At 30, the fade would cover 0.6 × 30 / 100, or 18 % of a turn.
constexpr int frames_per_second = 60;
constexpr int fade_duration_ms = 200;
constexpr double faded_in_alpha = 0.9;

QColor shadow_color()
{
    return QColor(0, 0, 0, 191);
}

} // namespace

// The parent must not be null: it is dereferenced here for its size and the event filter.
ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent)
{
    setPalette(QPalette(Qt::transparent));
    setFocusPolicy(Qt::StrongFocus);
    // Integer division gives 16 ms per frame, so 60 frames take 960 ms.
    frame_timer_.setInterval(1000 / frames_per_second);
    connect(&frame_timer_, SIGNAL(timeout()), this, SLOT(update()));
    connect(&delay_timer_, SIGNAL(timeout()), this, SLOT(start()));
    delay_timer_.setSingleShot(true);
    parent->installEventFilter(this);
    setGeometry(0, 0, parent->width(), parent->height());
    hide();
}

ProgressSpinner::~ProgressSpinner() = default;

// The pointer is used when a click arrives, so it must still be valid then. With null, a click
// cancels nothing.
void ProgressSpinner::setAllowCancel(Corvane::Canceller* canceller)
{
    canceller_ = canceller;
}

// Asks for no repaint; a running spinner shows the new text with its next frame.
void ProgressSpinner::setMessage(QString const& message)
{
    message_ = message;
}

void ProgressSpinner::setMessageWithEllipsis(QString const& message)
{
    setMessage(message + to_qstring("\xE2\x80\xA6"));
}

void ProgressSpinner::setFadeParent(bool fade_parent)
{
    fade_parent_ = fade_parent;
}

void ProgressSpinner::setAlpha(double alpha)
{
    alpha_ = alpha;
}

void ProgressSpinner::start()
{
    if (running())
        return;
    // Has to happen before setFocus below moves the focus here. A widget remembered by
    // startAfterDelay is kept.
    if (focus_widget_ == nullptr)
        set_focus_widget(QApplication::focusWidget());
    delay_timer_.stop();
    show();
    setFocus(Qt::OtherFocusReason);
    raise();
    fade(0.0, faded_in_alpha, nullptr);
    frame_counter_ = 0;
    frame_timer_.start();
}

// Shows the overlay and takes the focus at once, but nothing is painted until the delay ends and
// start runs. A delay of 0.5 becomes 500 ms.
void ProgressSpinner::startAfterDelay(double delay_seconds)
{
    if (running())
        return;
    if (focus_widget_ == nullptr)
        set_focus_widget(QApplication::focusWidget());
    alpha_ = 0.0;
    show();
    setFocus(Qt::OtherFocusReason);
    raise();
    delay_timer_.setInterval(static_cast<int>(delay_seconds * 1000));
    delay_timer_.start();
}

void ProgressSpinner::stop()
{
    // Comes first so that a pending delayed start cannot bring the spinner up after it was
    // stopped.
    delay_timer_.stop();
    if (focus_widget_ != nullptr) {
        focus_widget_->setFocus(Qt::OtherFocusReason);
        forget_focus_widget();
    }
    // Stopped during the delay, the spinner has painted nothing, so there is nothing to fade.
    if (!running()) {
        hide();
        return;
    }
    fade(faded_in_alpha, 0.0, &ProgressSpinner::end_fade_out);
}

// Animates alpha over 200 ms and calls then at the end, unless it is null. The animation deletes
// itself when it stops, so no pointer to it may be kept.
void ProgressSpinner::fade(double from, double to, void (ProgressSpinner::*then)())
{
    // A new fade stops the one running on the same property, which then never reports its end.
    auto* const animation = new QPropertyAnimation(this, "alpha", this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(fade_duration_ms);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    if (then != nullptr)
        connect(animation, &QPropertyAnimation::finished, this, then);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The frame timer runs until this point because the fade-out is visible only through its repaints.
void ProgressSpinner::end_fade_out()
{
    frame_timer_.stop();
    hide();
}

void ProgressSpinner::set_focus_widget(QWidget* widget)
{
    forget_focus_widget();
    // A widget in another window is not remembered, so stop does not pull the focus across
    // windows.
    if (widget == nullptr || widget->window() != window())
        return;
    focus_widget_ = widget;
    connect(widget, SIGNAL(destroyed()), this, SLOT(focus_widget_gone()));
}

// Without the disconnect, the later destruction of a widget no longer remembered would clear the
// pointer to its successor.
void ProgressSpinner::forget_focus_widget()
{
    if (focus_widget_ != nullptr)
        disconnect(focus_widget_, SIGNAL(destroyed()), this, SLOT(focus_widget_gone()));
    focus_widget_ = nullptr;
}

// Keeps stop from calling setFocus on a destroyed widget.
void ProgressSpinner::focus_widget_gone()
{
    focus_widget_ = nullptr;
}

bool ProgressSpinner::eventFilter(QObject* watched, QEvent* event)
{
    // A child is not told of its parent's resize, so the filter copies the new size to keep the
    // overlay covering it. The event still goes on to the parent.
    if (watched == parent() && event->type() == QEvent::Resize)
        resize(static_cast<QResizeEvent*>(event)->size());
    return QWidget::eventFilter(watched, event);
}

bool ProgressSpinner::pointer_over_cancel_control() const
{
    if (!underMouse())
        return false;
    QPoint const pointer = mapFromGlobal(QCursor::pos());
    int const dx = pointer.x() - width() / 2;
    int const dy = pointer.y() - height() / 2;
    // Compares squares to avoid a root: the radius is 10 + 7 = 17, its square 289. An offset of
    // (10, 13) gives 269 and is inside; (12, 13) gives 313 and is outside.
    return dx * dx + dy * dy <= ring_radius * ring_radius;
}

void ProgressSpinner::mouseReleaseEvent(QMouseEvent* event)
{
    if (canceller_ != nullptr && pointer_over_cancel_control()) {
        // Cancels before the signal goes out, so its receivers find the canceller already
        // cancelled.
        canceller_->cancel();
        event->accept();
        Q_EMIT cancelled();
    }
    QWidget::mouseReleaseEvent(event);
}

void ProgressSpinner::enterEvent(QEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void ProgressSpinner::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    if (!running())
        return;
    // The ring advances by painted frames, not by the clock.
    frame_counter_ = (frame_counter_ + 1) % frames_per_second;
    int const w = width();
    int const h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(alpha_);

    // The shade is clear in the centre and darkest at a distance of the shorter side. In a 400 ×
    // 300 widget that is 300 pixels, so the middle of the top edge, 150 away, gets half the shade.
    QRadialGradient shadow(QPointF(w / 2, h / 2), std::min(w, h), QPointF(w / 2, h / 2));
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, shadow_color());
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QBrush(shadow));

    QRect const box = message_box();
    painter.translate(box.topLeft());
    QColor const box_color(51, 51, 51);
    painter.setPen(box_color);
    painter.setBrush(QBrush(box_color, Qt::SolidPattern));
    painter.drawRoundedRect(QRect(QPoint(0, 0), box.size()), box_corner_radius, box_corner_radius, Qt::AbsoluteSize);

    painter.setPen(Qt::white);
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    // Together with the shift to the box's corner, this puts the origin at the widget's centre,
    // which the ring, the cross and the label all assume.
    painter.translate(w / 2 - box.left(), h / 2 - box.top());

    QString label;
    if (pointer_over_cancel_control()) {
        label = QStringLiteral("Cancel");
        paint_cancel_control(painter);
    } else {
        label = message_;
        paint_spokes(painter);
    }

    painter.setPen(Qt::white);
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    if (!label.isEmpty()) {
        // paint_spokes leaves the opacity of its last spoke on the painter, which would otherwise
        // dim the label.
        painter.setOpacity(1.0);
        QFontMetrics const metrics = painter.fontMetrics();
        painter.drawText(static_cast<int>(-metrics.horizontalAdvance(label) * 0.5), ring_radius + metrics.height() + 3,
                         label);
    }
}

QRect ProgressSpinner::label_rect(QString const& label) const
{
    QFontMetrics const metrics = fontMetrics();
    int const text_width = metrics.horizontalAdvance(label);
    // As paintEvent draws it: centred under the ring, the baseline a font height and 3 pixels below it.
    int const top = height() / 2 + ring_radius + metrics.height() + 3 - metrics.ascent();
    return QRect(width() / 2 + static_cast<int>(-text_width * 0.5), top, text_width, metrics.height());
}

QRect ProgressSpinner::message_box() const
{
    int half_width = box_size / 2;
    int half_height = box_size / 2;
    // Measures both texts, so the box keeps its size when the pointer moves onto the ring and
    // "Cancel" replaces the message. A text 120 pixels wide needs 60 + 1 + 10 = 71 on each side,
    // making the box 142 wide.
    for (QString const& label : {message_, QStringLiteral("Cancel")}) {
        QRect const shown = label_rect(label);
        half_width = std::max(half_width, shown.width() / 2 + 1 + label_margin);
        half_height = std::max(half_height, shown.bottom() + 1 - height() / 2 + label_margin);
    }
    return QRect(width() / 2 - half_width, height() / 2 - half_height, 2 * half_width, 2 * half_height);
}

// A white disc over the ring with a dark cross.
void ProgressSpinner::paint_cancel_control(QPainter& painter) const
{
    painter.drawEllipse(QRect(-ring_radius, -ring_radius, 2 * ring_radius, 2 * ring_radius));
    painter.setPen(QPen(QBrush(shadow_color(), Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QBrush(shadow_color(), Qt::SolidPattern));
    // The arms reach 8 pixels each way, which keeps the cross inside the disc of radius 17.
    int const arm = inner_radius - 2;
    painter.drawLine(-arm, -arm, arm, arm);
    painter.drawLine(-arm, arm, arm, -arm);
}

// The brightest spoke travels round the ring once every second; each spoke behind it fades linearly to
// the minimum opacity over the fade fraction of the turn.
void ProgressSpinner::paint_spokes(QPainter& painter) const
{
    // 0.75 / 0.36 is about 2.08: the opacity lost per full turn, so that the minimum is reached
    // after 36 % of one.
    double const k = (1.0 - minimum_spoke_opacity) / (fade_fraction * frames_per_second / 100.0);
    for (int n = spoke_count; n >= 1; --n) {
        // Phase 0 is the brightest. With the counter at 0, spoke 1 has phase 4 and opacity 0.86,
        // while spoke 6 has phase 27 and is held at 0.25. As the counter grows, the bright spot
        // moves clockwise.
        int const phase =
            static_cast<int>(n * (static_cast<double>(frames_per_second) / spoke_count) + frame_counter_) %
            frames_per_second;
        double const opacity =
            std::max(1.0 - (static_cast<double>(phase) / frames_per_second) * k, minimum_spoke_opacity);
        painter.setOpacity(opacity * alpha_);
        painter.drawRoundedRect(QRectF(-spoke_width, inner_radius, spoke_width, spoke_length), spoke_width / 2.0,
                                spoke_width / 2.0);
        // The 13 rotations add up to a full circle, so the painter is upright again when
        // paintEvent draws the label.
        painter.rotate(360.0 / spoke_count);
    }
}

} // namespace Corvane::GUI
