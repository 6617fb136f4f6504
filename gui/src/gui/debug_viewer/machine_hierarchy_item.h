#pragma once

// The column to the left of a counterexample's behaviour rows that draws their tree: for every displayed
// row its operator text, the lines from a parent row down to its children, a "+" where a row can be
// divided further and, right-aligned in a column of its own, the row's machine name, joined to the
// operator by a line. Clicking a text selects its row; double-clicking it shows or hides the row's
// children.

#include <QColor>
#include <QGraphicsLayoutItem>
#include <QGraphicsObject>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QRectF>

namespace Corvane::GUI {

class CounterexampleItem;
class ExtendedGraphicsTextItem;

// GUI thread only. A child of its counterexample item, placed by that item's layout; its texts and paths
// are rebuilt by every relayout().
class MachineHierarchyItem : public QGraphicsObject, public QGraphicsLayoutItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsLayoutItem)

public:
    explicit MachineHierarchyItem(CounterexampleItem* counterexample);
    ~MachineHierarchyItem() override;

    // Rebuilds the texts, the lines and the geometry from the counterexample item's displayed rows.
    void relayout();
    // Where, in the item's own coordinates, the machine-name column begins.
    double machine_name_column_start() const { return machine_name_column_start_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    // Moves the item to the rectangle's top left corner, nothing else.
    void setGeometry(QRectF const& rect) override;

    // For tests and the float: the texts made by the last relayout, and the lines with their colours.
    QList<ExtendedGraphicsTextItem*> const& text_items() const { return text_items_; }
    QList<QPair<QColor, QPainterPath>> const& edge_paths() const { return edge_paths_; }

public Q_SLOTS:
    void selection_changed();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

private:
    // One width per depth that occurs among the visible displayed rows: the widest elided operator text.
    QList<double> compute_column_widths() const;
    double compute_machine_text_width() const;

    CounterexampleItem* counterexample_;
    QList<QPair<QColor, QPainterPath>> edge_paths_;
    QList<ExtendedGraphicsTextItem*> text_items_;
    QRectF bounding_rect_;
    double machine_name_column_start_ = 0;
    double margin_ = 4;
};

} // namespace Corvane::GUI
