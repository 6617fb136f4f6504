/*
 * Wraps a plain-text label in a vertical scroll area and derives the size hints from the label's
 * font and text. Setters that change the space needed also call updateGeometry, so that a
 * surrounding layout asks for the hints again.
 */
#include "gui/widgets/scrolling_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Corvane::GUI {

ScrollingLabel::ScrollingLabel(QWidget* parent) : QScrollArea(parent)
{
    auto* const contents = new QWidget;
    auto* const layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    label_ = new QLabel(contents);
    label_->setAutoFillBackground(true);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // The contents follow the viewport's width, which makes the label wrap there instead of
    // scrolling sideways.
    setWidgetResizable(true);
    setWidget(contents);
}

void ScrollingLabel::setText(QString const& text)
{
    text_ = text;
    label_->setText(text);
    updateGeometry();
}

void ScrollingLabel::setFont(QFont const& font)
{
    label_->setFont(font);
    updateGeometry();
}

void ScrollingLabel::setMargin(int margin)
{
    label_->setMargin(margin);
    updateGeometry();
}

void ScrollingLabel::setPalette(QPalette const& palette)
{
    label_->setPalette(palette);
}

void ScrollingLabel::setTextInteractionFlags(Qt::TextInteractionFlags flags)
{
    label_->setTextInteractionFlags(flags);
}

QSize ScrollingLabel::sizeHint() const
{
    QFontMetrics const metrics(label_->font());
    // Only line breaks in the text start new lines here; wrapping is not considered.
    QSize size = metrics.size(0, label_->text());
    size.rheight() += metrics.descent();
    if (size.height() > maximumSize().height())
        size += verticalScrollBar()->sizeHint();
    if (size.width() > maximumSize().width())
        size += horizontalScrollBar()->sizeHint();
    return size;
}

QSize ScrollingLabel::minimumSizeHint() const
{
    // A short text asks for no more than its own height: with a line spacing of 16, a hint of 20
    // stays 20, while 100 becomes 48.
    return QSize(10, std::min(sizeHint().height(), 3 * QFontMetrics(label_->font()).lineSpacing()));
}

} // namespace Corvane::GUI
