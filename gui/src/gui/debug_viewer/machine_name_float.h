#pragma once

// The narrow, slightly transparent panel that repeats the machine names of a counterexample's rows at the
// left edge of the view once the hierarchy column's names have scrolled out of it, with the selected row
// highlighted. Its counterexample item shows, moves and hides it.

#include <QGraphicsWidget>
#include <QList>
#include <QRectF>

namespace Corvane::GUI {

class CounterexampleItem;
class ExtendedGraphicsTextItem;

// GUI thread only. A child of its counterexample item; its names are rebuilt by every relayout().
class MachineNameFloat : public QGraphicsWidget {
    Q_OBJECT

public:
    explicit MachineNameFloat(CounterexampleItem* counterexample);
    ~MachineNameFloat() override;

    // The float's width: the widest name shown, at least that of "(Unnamed)".
    double compute_machine_text_width() const;
    // Rebuilds the names and the rectangle from the counterexample item's displayed rows.
    void relayout();

    // Moves the float to the rectangle's top left corner, nothing else.
    void setGeometry(QRectF const& rect) override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    QRectF boundingRect() const override;

    // For tests: the names made by the last relayout.
    QList<ExtendedGraphicsTextItem*> const& text_items() const { return text_items_; }

public Q_SLOTS:
    void selection_changed();

protected:
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

private:
    CounterexampleItem* counterexample_;
    QList<ExtendedGraphicsTextItem*> text_items_;
    QRectF bounding_rect_;
};

} // namespace Corvane::GUI
