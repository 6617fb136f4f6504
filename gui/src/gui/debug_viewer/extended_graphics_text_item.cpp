/*
 * Draws a short text centred on its item's origin and measures it lazily. The setters store values
 * and mark the item dirty; the next call that needs the geometry runs compute_metrics once, which
 * fixes the shown text, its box and its drawing origin. Painting and size hints then read those
 * results. A second, simpler class lets a plain text item be placed by a layout.
 */
#include "gui/debug_viewer/extended_graphics_text_item.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsSceneContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTextOption>

namespace Corvane::GUI {

namespace {

// Measuring and painting both choose their branch by this test on the shown text, so they must
// keep using the same one.
bool is_multi_line(QString const& text)
{
    return text.contains(QLatin1Char('\n'));
}

} // namespace

ExtendedGraphicsTextItem::ExtendedGraphicsTextItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), QGraphicsLayoutItem(nullptr, false)
{
    // The painted item is kept as a pixmap, so a change of look appears only after update() is
    // called, as the hover handlers do.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void ExtendedGraphicsTextItem::setText(QString const& text, QString const& display_text)
{
    // Trimming comes before the comparison, so a text that differs only in outer white space does
    // not cause a new measurement.
    QString const trimmed = text.trimmed();
    if (trimmed != text_)
        dirty_ = true;
    text_ = trimmed;
    display_text_ = display_text;
}

void ExtendedGraphicsTextItem::setMaximumCharacters(int maximum_characters)
{
    if (maximum_characters != maximum_characters_)
        dirty_ = true;
    maximum_characters_ = maximum_characters;
}

void ExtendedGraphicsTextItem::setPen(QPen const& pen)
{
    if (pen != pen_)
        dirty_ = true;
    pen_ = pen;
}

void ExtendedGraphicsTextItem::setBrush(QBrush const& brush)
{
    if (brush != brush_)
        dirty_ = true;
    brush_ = brush;
}

void ExtendedGraphicsTextItem::setFont(QFont const& font)
{
    if (font != font_)
        dirty_ = true;
    font_ = font;
}

void ExtendedGraphicsTextItem::setHighlightOnHover(bool highlight)
{
    highlight_on_hover_ = highlight;
    setAcceptHoverEvents(highlight);
}

// The length test looks at the text before its spaces are collapsed.
QString ExtendedGraphicsTextItem::elided_text(QString const& text, int maximum_characters)
{
    if (maximum_characters == -1 || maximum_characters >= text.length())
        return text;
    // With a limit of 5, "abc  def" has 8 characters, collapses to "abc def" and is shown as an
    // ellipsis followed by "c def".
    QString const collapsed =
        text.split(QLatin1Char(' '), Qt::SkipEmptyParts, Qt::CaseSensitive).join(QLatin1Char(' '));
    return QStringLiteral("\u2026%0").arg(collapsed.right(maximum_characters));
}

void ExtendedGraphicsTextItem::add_context_menu_items(QMenu& menu)
{
    QAction* const copy = menu.addAction(QStringLiteral("Copy"));
    connect(copy, SIGNAL(triggered()), this, SLOT(copy_text()));
}

void ExtendedGraphicsTextItem::copy_text()
{
    // Takes the stored text and not the shown one, so an elided label is copied in full.
    QGuiApplication::clipboard()->setText(text(), QClipboard::Clipboard);
}

// A single line is measured by its tight box, centred on the origin, and drawn from the baseline point that
// puts the glyphs in that box. Several lines are measured as a block, centred likewise, and drawn
// left-aligned in it.
void ExtendedGraphicsTextItem::compute_metrics()
{
    dirty_ = false;
    shown_text_ = display_text_.isEmpty() ? elided_text(text_, maximum_characters_) : display_text_;
    QFontMetricsF const metrics(font_);
    if (!is_multi_line(shown_text_)) {
        QRectF const tight = metrics.tightBoundingRect(shown_text_);
        // The empty text has no first character to ask for, so it must be tested before at(0).
        double const bearing = shown_text_.isEmpty() ? 0.0 : metrics.leftBearing(shown_text_.at(0));
        bounding_rect_ = QRectF(-tight.width() / 2, -tight.height() / 2, tight.width(), tight.height());
        // The tight box is relative to the baseline, so its y is usually negative. For a box at
        // (1, -9) of 40 by 12 and a bearing of 1, the origin is (-21, 3): the glyphs then run from
        // -20 to 20 and from -6 to 6.
        text_origin_ = QPointF(-tight.width() / 2 - bearing, -(tight.y() + tight.height() / 2));
    } else {
        // The empty rectangle sets no wrapping width; the result grows to the size of the text,
        // and only that size is used.
        QRectF const block = metrics.boundingRect(QRectF(0, 0, 0, 0), 0, shown_text_);
        bounding_rect_ = QRectF(-block.width() / 2, -block.height() / 2, block.width(), block.height());
        text_origin_ = QPointF(-block.width() / 2, block.height() / 2);
    }
}

void ExtendedGraphicsTextItem::ensure_metrics() const
{
    // The const methods of the graphics interfaces need the metrics, so the measurement is done
    // behind a const cast. The call is virtual and also reaches a subclass's compute_metrics.
    if (dirty_)
        const_cast<ExtendedGraphicsTextItem*>(this)->compute_metrics();
}

QRectF ExtendedGraphicsTextItem::boundingRect() const
{
    ensure_metrics();
    return bounding_rect_;
}

void ExtendedGraphicsTextItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    ensure_metrics();
    if (highlight_on_hover_ && hovered_) {
        // Changes copies, so the stored pen and brush keep their colours for when the mouse
        // leaves. A factor of 150 divides the colour's brightness by 1.5, for example from 240 to
        // 160.
        QPen pen = pen_;
        pen.setColor(pen_.color().darker(150));
        QBrush brush = brush_;
        brush.setColor(brush_.color().darker(150));
        painter->setPen(pen);
        painter->setBrush(brush);
    } else {
        painter->setPen(pen_);
        painter->setBrush(brush_);
    }
    painter->setFont(font_);
    if (!is_multi_line(shown_text_))
        painter->drawText(text_origin_, shown_text_);
    else
        painter->drawText(bounding_rect_, shown_text_, QTextOption());
}

void ExtendedGraphicsTextItem::setGeometry(QRectF const& rect)
{
    // The item's origin is the centre of its text, so no text width is subtracted: a cell from 10
    // to 70 puts the origin at 40.
    setPos(rect.left() + rect.width() / 2, rect.top());
}

QSizeF ExtendedGraphicsTextItem::sizeHint(Qt::SizeHint which, QSizeF const&) const
{
    ensure_metrics();
    // The huge maximum lets a layout make the cell larger than the text; the other hints are the
    // measured size.
    if (which == Qt::MaximumSize)
        return QSizeF(1000000, 1000000);
    return boundingRect().size();
}

void ExtendedGraphicsTextItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QMenu menu;
    add_context_menu_items(menu);
    // Blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(event->screenPos());
}

void ExtendedGraphicsTextItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsObject::hoverEnterEvent(event);
    // Must be set before the update, since paint reads it to choose the colours.
    hovered_ = true;
    if (highlight_on_hover_)
        update();
}

void ExtendedGraphicsTextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsObject::hoverLeaveEvent(event);
    hovered_ = false;
    if (highlight_on_hover_)
        update();
}

GraphicsSimpleTextLayoutItem::GraphicsSimpleTextLayoutItem(QString const& text, QGraphicsItem* parent)
    : QGraphicsLayoutItem(nullptr, false), QGraphicsSimpleTextItem(text, parent)
{}

void GraphicsSimpleTextLayoutItem::setGeometry(QRectF const& rect)
{
    // A simple text item starts at its left edge, not its centre, so half its width is taken off:
    // a text 20 wide in a cell from 10 to 70 is placed at 30.
    setPos(rect.left() + rect.width() / 2 - boundingRect().width() / 2, rect.top());
}

QSizeF GraphicsSimpleTextLayoutItem::sizeHint(Qt::SizeHint which, QSizeF const&) const
{
    if (which == Qt::MaximumSize)
        return QSizeF(1000000, 100000);
    return boundingRect().size();
}

} // namespace Corvane::GUI
