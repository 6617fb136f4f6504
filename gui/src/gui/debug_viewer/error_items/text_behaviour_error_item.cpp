/*
 * Shows a text through a child item and gives that child a place in a graphics layout. The outer
 * item draws nothing itself: it only reports a size, takes the rectangle it is given and positions
 * the child inside it.
 */
#include "gui/debug_viewer/error_items/text_behaviour_error_item.h"

#include <QFontMetricsF>

#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"

namespace Corvane::GUI {

namespace {

// Replaces the text item's own limit of 10, so that an error text is elided only beyond 700
// characters.
constexpr int text_characters = 700;

} // namespace

TextBehaviourErrorItem::TextBehaviourErrorItem(QColor const& colour, CounterexampleItem&, QString const& text,
                                               QGraphicsItem* parent)
    : BehaviourErrorItem(parent), text_item_(new ExtendedGraphicsTextItem(this))
{
    text_item_->setText(text);
    text_item_->setFont(Theme::instance()->fixed_width_font());
    text_item_->setBrush(QBrush(colour, Qt::SolidPattern));
    text_item_->setPen(QPen(colour));
    text_item_->setMaximumCharacters(text_characters);
    text_item_->setPos(0, 0);
}

void TextBehaviourErrorItem::setText(QString const& text)
{
    text_item_->setText(text);
    // The child announces no change of size by itself, so the layout has to be told here that the
    // size hint is out of date.
    updateGeometry();
}

QString TextBehaviourErrorItem::text() const
{
    return text_item_->text();
}

QRectF TextBehaviourErrorItem::boundingRect() const
{
    // Empty because the child draws everything and has a bounding rectangle of its own.
    return QRectF();
}

void TextBehaviourErrorItem::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*)
{}

void TextBehaviourErrorItem::setGeometry(QRectF const& rect)
{
    prepareGeometryChange();
    QGraphicsLayoutItem::setGeometry(rect);
    setPos(rect.topLeft());
    // Uses the preferred width and not the rectangle's, so a wider cell does not move the text.
    // The child is centred on its origin: a text 100 wide gives a hint of 105 and a centre at
    // 52.5, which leaves 2.5 on the left.
    double const width = sizeHint(Qt::PreferredSize, QSizeF(-1, -1)).width();
    text_item_->setPos(width / 2, 0);
}

QSizeF TextBehaviourErrorItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    // Measures the full text, not the elided one, and counts line breaks as separate lines.
    QSizeF const size = QFontMetricsF(text_item_->font()).size(0, text_item_->text());
    return QSizeF(size.width() + 5, size.height());
}

DivergenceBehaviourErrorItem::DivergenceBehaviourErrorItem(DivergenceBehaviour const&,
                                                           std::shared_ptr<ProcessCompiler::Session> const&,
                                                           CounterexampleItem& counterexample, QGraphicsItem* parent)
    : TextBehaviourErrorItem(Theme::instance()->error_color(), counterexample, QStringLiteral("Diverges"), parent)
{}

} // namespace Corvane::GUI
