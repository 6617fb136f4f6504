#include "gui/widgets/eliding_label.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

namespace Corvane::GUI {

ElidingLabel::ElidingLabel(QWidget* parent) : QWidget(parent)
{}

void ElidingLabel::setText(QString const& text)
{
    text_ = text;
}

QSize ElidingLabel::sizeHint() const
{
    QFontMetrics const metrics = fontMetrics();
    QRect const bounds = metrics.boundingRect(text_);
    return QSize(bounds.width(), bounds.height() + metrics.descent());
}

QSize ElidingLabel::minimumSizeHint() const
{
    return QSize(0, 0);
}

// A text wider than the contents is drawn clipped, and its last fifth fades into the window colour; no
// ellipsis is drawn.
void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QRect const contents = contentsRect();
    painter.drawText(contents, Qt::TextSingleLine, text_);
    if (fontMetrics().horizontalAdvance(text_) <= contents.width())
        return;
    QLinearGradient fade(contents.topLeft(), contents.topRight());
    fade.setColorAt(0.8, Qt::transparent);
    fade.setColorAt(1.0, palette().color(QPalette::Window));
    painter.setPen(Qt::NoPen);
    painter.fillRect(contents, QBrush(fade));
}

} // namespace Corvane::GUI
