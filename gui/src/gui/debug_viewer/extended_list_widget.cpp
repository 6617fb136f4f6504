/*
 * Sizes a list widget by its rows and copies the selected rows as text. The size hints are
 * computed from the current contents on each call, so a changed row count has to be announced to
 * the layout, as insertItem does.
 */
#include "gui/debug_viewer/extended_list_widget.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStringList>

namespace Corvane::GUI {

namespace {

// The column's width and some room beside it.
int list_width(int column_width)
{
    return static_cast<int>(column_width + 20.0);
}

} // namespace

ExtendedListWidget::ExtendedListWidget(QWidget* parent) : QListWidget(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ExtendedListWidget::insertItem(int row, QString const& text)
{
    QListWidget::insertItem(row, text);
    updateGeometry();
}

QSize ExtendedListWidget::maximumSizeHint() const
{
    return sizeHint();
}

QSize ExtendedListWidget::minimumSizeHint() const
{
    // With rows 18 high, five rows give a minimum of 36 and one row gives 18. An empty list gives
    // 0, because the count is a factor.
    return QSize(list_width(sizeHintForColumn(0)), sizeHintForRow(0) * std::min(count(), 2));
}

QSize ExtendedListWidget::sizeHint() const
{
    // Takes the first row's height for every row, so ten rows of 18 ask for 180.
    QSize size(list_width(sizeHintForColumn(0)), sizeHintForRow(0) * count());
    if (size.height() > maximumSize().height())
        size += verticalScrollBar()->sizeHint();
    if (size.width() > maximumSize().width())
        size += horizontalScrollBar()->sizeHint();
    return size;
}

void ExtendedListWidget::keyPressEvent(QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Copy)) {
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    QStringList texts;
    for (QListWidgetItem const* item : selectedItems())
        texts.append(item->data(Qt::DisplayRole).toString());
    // With no row selected, the joined text is empty and replaces what the clipboard held.
    QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')), QClipboard::Clipboard);
    event->accept();
}

} // namespace Corvane::GUI
