/*
 * Draws and measures item cells whose text is HTML. Both paint and sizeHint go through
 * prepared_option for the cell's text and font, then load the text into a temporary document.
 * Painting consults the chosen index set for its style sheet, while measuring uses the view's
 * sheet and keeps the result in size_cache_, so later calls for that index skip the layout.
 */
#include "gui/widgets/html_rendering_delegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

namespace Corvane::GUI {

namespace {

QString view_stylesheet(QStyleOptionViewItem const& option)
{
    return option.widget != nullptr ? option.widget->styleSheet() : QString();
}

} // namespace

HTMLRenderingDelegate::HTMLRenderingDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

void HTMLRenderingDelegate::set_stylesheet_indicies(QList<QModelIndex> const& indices, QString const& stylesheet)
{
    // The new set replaces the earlier one; an empty list returns every cell to the view's style
    // sheet.
    stylesheet_indices_ = QSet<QModelIndex>(indices.begin(), indices.end());
    stylesheet_ = stylesheet;
}

void HTMLRenderingDelegate::invalidate_cache(QModelIndex const& index)
{
    size_cache_.remove(index);
}

QStyleOptionViewItem HTMLRenderingDelegate::prepared_option(QStyleOptionViewItem const& option,
                                                            QModelIndex const& index, QTextDocument& document) const
{
    QStyleOptionViewItem prepared = option;
    initStyleOption(&prepared, index);
    if (prepared.widget != nullptr)
        document.setDefaultFont(prepared.widget->font());
    return prepared;
}

void HTMLRenderingDelegate::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    QTextDocument document;
    QStyleOptionViewItem prepared = prepared_option(option, index, document);
    QStyle* const style = prepared.widget != nullptr ? prepared.widget->style() : QApplication::style();
    // The style sheet has to be set before setHtml, because it is applied while the HTML is parsed
    // and does not affect content already loaded.
    document.setDefaultStyleSheet(stylesheet_indices_.contains(index) ? stylesheet_ : view_stylesheet(prepared));
    document.setHtml(prepared.text);

    // The document has the text by now. Clearing it here keeps the style from drawing the raw
    // markup under the rendered HTML.
    prepared.text = QString();
    style->drawControl(QStyle::CE_ItemViewItem, &prepared, painter);
    QRect const text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &prepared);

    painter->save();
    painter->translate(text_rect.topLeft());
    // The clip is given in the translated coordinates: a text rectangle at (30, 50) of 100 by 20
    // becomes (0, 0) of 100 by 20. The surrounding save and restore keep shift and clip from
    // reaching the next cell.
    painter->setClipRect(text_rect.translated(-text_rect.topLeft()), Qt::ReplaceClip);
    document.documentLayout()->draw(painter, QAbstractTextDocumentLayout::PaintContext());
    painter->restore();
}

QSize HTMLRenderingDelegate::sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    auto const cached = size_cache_.constFind(index);
    if (cached != size_cache_.constEnd())
        return *cached;
    QTextDocument document;
    QStyleOptionViewItem const prepared = prepared_option(option, index, document);
    document.setDefaultStyleSheet(view_stylesheet(prepared));
    document.setHtml(prepared.text);
    // No text width is set on the document, so its lines break only where the HTML breaks them.
    QSize const size(static_cast<int>(document.idealWidth()), static_cast<int>(document.size().height()));
    size_cache_.insert(index, size);
    return size;
}

} // namespace Corvane::GUI
