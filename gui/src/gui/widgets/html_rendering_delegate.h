#pragma once

// The item delegate of the structure and probe windows, whose cells' display texts are HTML: the view's
// style draws each cell's panel (background, selection, focus), a text document lays out and draws the
// HTML over it. Each cell is measured once, until it is said to have changed; a chosen set of cells is
// painted with a style sheet of the delegate's own (the probe window highlights rows so).

#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class QTextDocument;

namespace Corvane::GUI {

// GUI thread only; installed on one view, whose widget the style options name. A cached size stays until
// invalidate_cache is called for that very index.
class HTMLRenderingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit HTMLRenderingDelegate(QObject* parent = nullptr);

    QSet<QModelIndex> const& stylesheet_indicies() const { return stylesheet_indices_; }
    // The cells painted with `stylesheet` instead of the view's style sheet. Neither the cached sizes nor
    // the view are touched: the caller has the rows repainted.
    void set_stylesheet_indicies(QList<QModelIndex> const& indices, QString const& stylesheet);

    // No text wrapping: what exceeds the cell is clipped.
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    // The document's ideal width and height, with the view's style sheet, whatever the index.
    QSize sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const override;

public Q_SLOTS:
    // Forgets the size of exactly that index.
    void invalidate_cache(QModelIndex const& index);

private:
    // The option initialised for the index; the document takes the view's font.
    QStyleOptionViewItem prepared_option(QStyleOptionViewItem const& option, QModelIndex const& index,
                                         QTextDocument& document) const;

    QSet<QModelIndex> stylesheet_indices_;
    QString stylesheet_;
    mutable QMap<QModelIndex, QSize> size_cache_;
};

} // namespace Corvane::GUI
