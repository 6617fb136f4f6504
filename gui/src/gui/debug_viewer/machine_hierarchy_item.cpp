/*
 * Turns the flat list of displayed behaviour rows into a drawn tree with a column of machine
 * names. relayout() does the work: it measures the columns, walks the rows with a stack of open
 * ancestors, and leaves behind child text items and one path per colour, which paint() merely
 * strokes. Each text carries a pointer to its row, and the mouse handlers use it to get from a
 * click to the row. After a change to the rows, relayout() has to run again, while a changed
 * selection needs only a repaint.
 */
#include "gui/debug_viewer/machine_hierarchy_item.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>

#include "core/theme.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"

namespace Corvane::GUI {

namespace {

// Operator texts and machine names are elided to these many last characters.
constexpr int hierarchy_operator_characters = 10;
// Both the measuring of the name column and the texts themselves use this limit; they have to
// agree for the names to fit.
constexpr int hierarchy_name_characters = 16;
// The texts carry their row under this data key.
constexpr int hierarchy_row_key = 256;

QString without_line_feeds(QString text)
{
    return text.remove(QLatin1Char('\n'));
}

// A name of the form head::tail keeps as much of the tail as fits in 13 characters and of the head in
// what is left of 14; any other name its last 16 characters.
QString displayed_name(QString const& name)
{
    // The last separator splits the name, so the head of A::B::C is A::B. For Main::Worker the
    // tail takes 6 characters and leaves the head 14 - 6 = 8, so both stay whole.
    int const separator = name.lastIndexOf(QStringLiteral("::"));
    if (separator < 0)
        return ExtendedGraphicsTextItem::elided_text(name, hierarchy_name_characters);
    QString const tail = ExtendedGraphicsTextItem::elided_text(name.mid(separator + 2), 13);
    QString const head = ExtendedGraphicsTextItem::elided_text(name.mid(0, separator), 14 - tail.length());
    return head + QStringLiteral("::") + tail;
}

// The row of the item's text under the event's position, or null.
BehaviourItem* row_under(QGraphicsItem const* owner, QGraphicsSceneMouseEvent const* event)
{
    QGraphicsScene* const scene = owner->scene();
    if (scene == nullptr || scene->views().isEmpty())
        return nullptr;
    QGraphicsItem const* const item = scene->itemAt(event->scenePos(), scene->views().first()->transform());
    // Only a direct child counts. A click on the bare area finds the owner itself or some other
    // item, and gives null.
    if (item == nullptr || item->parentItem() != owner)
        return nullptr;
    return qvariant_cast<BehaviourItem*>(item->data(hierarchy_row_key));
}

} // namespace

// The false passed to the layout base means that a layout does not delete the item; it belongs to
// its parent item.
MachineHierarchyItem::MachineHierarchyItem(CounterexampleItem* counterexample)
    : QGraphicsObject(counterexample), QGraphicsLayoutItem(nullptr, false), counterexample_(counterexample)
{
    setGraphicsItem(this);
    // Signal and slot are matched by their text at run time, so a renamed one would still compile
    // here but no longer connect.
    connect(counterexample_, SIGNAL(selection_changed()), this, SLOT(selection_changed()));
}

MachineHierarchyItem::~MachineHierarchyItem() = default;

void MachineHierarchyItem::selection_changed()
{
    update();
}

QList<double> MachineHierarchyItem::compute_column_widths() const
{
    QFontMetricsF const metrics(Theme::instance()->fixed_width_font());
    QList<double> widths;
    QList<BehaviourItem const*> stack;
    for (BehaviourItem const* const row : counterexample_->displayed_behaviours()) {
        if (!row->isVisible())
            continue;
        // Drops rows until the parent is on top, which relies on parents coming before their
        // children. With A, its child B, B's child C and then A's child D, D removes C and B and
        // gets depth 1. A row whose parent is not on the stack empties it and becomes a root.
        while (!stack.isEmpty() && stack.last() != row->parent_item())
            stack.removeLast();
        int const depth = stack.size();
        // A depth gets an entry even if none of its rows has an operator, so each visible row's
        // depth is a valid index.
        while (widths.size() <= depth)
            widths.append(0);
        if (!row->operator_text().isEmpty()) {
            QString const shown =
                ExtendedGraphicsTextItem::elided_text(row->operator_text(), hierarchy_operator_characters);
            widths[depth] = std::max(widths[depth], 2 * margin_ + metrics.tightBoundingRect(shown).width());
        }
        stack.append(row);
    }
    return widths;
}

double MachineHierarchyItem::compute_machine_text_width() const
{
    QFontMetricsF const metrics(Theme::instance()->fixed_width_font());
    // Without any machine name the column still keeps its two margins, 8 in all.
    double width = 2 * margin_;
    for (BehaviourItem const* const row : counterexample_->displayed_behaviours())
        if (row->isVisible() && !row->machine_name().isEmpty())
            width = std::max(width, 2 * margin_ + metrics
                                                      .tightBoundingRect(ExtendedGraphicsTextItem::elided_text(
                                                          row->machine_name(), hierarchy_name_characters))
                                                      .width());
    return width;
}

void MachineHierarchyItem::relayout()
{
    // The list holds plain pointers to child items, so the old texts are deleted before the list
    // forgets them.
    qDeleteAll(text_items_);
    text_items_.clear();

    QList<BehaviourItem*> const rows = counterexample_->displayed_behaviours();
    if (!rows.isEmpty()) {
        BehaviourItem const* const first = rows.first();
        // Puts the item's top level with the first row's. This has to precede the mapFromItem()
        // calls below, whose results depend on the item's position.
        QPointF const top = first->mapToItem(parentItem(), first->boundingRect().topLeft());
        setPos(pos().x(), top.y());
    }

    // Must come before bounding_rect_ changes, so that the scene can drop the old area from its
    // index.
    prepareGeometryChange();
    edge_paths_.clear();
    QPainterPath tree;
    QPainterPath separators;
    QPainterPath name_lines;

    // The widths are indexed by depth in the row loop below. Both walks must skip the same rows
    // and unwind the stack alike, or a depth could lie beyond the list.
    QList<double> const widths = compute_column_widths();
    double const machine_text_width = compute_machine_text_width();
    Theme const& theme = *Theme::instance();

    auto const make_text = [&](BehaviourItem* row, QColor const& colour, QString const& text, int characters) {
        auto* const item = new ExtendedGraphicsTextItem(this);
        item->setFont(theme.fixed_width_font());
        item->setPen(QPen(colour));
        item->setBrush(QBrush(colour, Qt::SolidPattern));
        item->setMaximumCharacters(characters);
        item->setText(text);
        // This is a plain pointer, so the texts must be rebuilt before a click can reach one whose
        // row has been deleted.
        item->setData(hierarchy_row_key, QVariant::fromValue(row));
        text_items_.append(item);
        return item;
    };

    // An open ancestor and the point just below its operator from which the lines to its children
    // start.
    struct Anchor {
        BehaviourItem const* row;
        QPointF point;
    };
    QList<Anchor> stack;
    QList<QPointF> end_points;
    for (BehaviourItem* const row : rows) {
        if (!row->isVisible())
            continue;
        while (!stack.isEmpty() && stack.last().row != row->parent_item())
            stack.removeLast();
        bool const has_parent = !stack.isEmpty();
        QPointF const anchor = has_parent ? stack.last().point : QPointF();
        int const depth = stack.size();
        // node_line() is a height within the row; mapping it here puts the operator, the lines and
        // the name level with the row's own drawing.
        double const y = mapFromItem(row, QPointF(0, row->node_line())).y();

        double w = 0;
        double h = 0;
        double p = 0;
        ExtendedGraphicsTextItem* operator_item = nullptr;
        if (!row->operator_text().isEmpty()) {
            operator_item = make_text(row, theme.machine_hierarchy_edge_color(), row->operator_text(),
                                      hierarchy_operator_characters);
            w = operator_item->boundingRect().width();
            h = operator_item->boundingRect().height();
            p = margin_;
        }
        // x is the middle of the operator. A root starts at the left edge; a child is placed so
        // that its column's widest operator leaves a stub of 5. With the anchor at x = 6 and a
        // column width of 28 (text 20, margins 8), x is 6 + 14 + 5 = 25, and the stub runs from 6
        // to 25 - 10 - 4 = 11.
        double const x = has_parent ? anchor.x() + widths[depth] / 2 + 5 : w / 2;
        if (operator_item != nullptr)
            operator_item->setPos(x, y);

        if (has_parent) {
            tree.moveTo(anchor);
            tree.lineTo(anchor.x(), y);
            // Without an operator the horizontal part goes into the name lines instead, so that it
            // has the same colour as the line it runs on into.
            if (operator_item != nullptr) {
                tree.lineTo(x - w / 2 - p, y);
            } else {
                name_lines.moveTo(anchor.x(), y);
                name_lines.lineTo(x, y);
            }
        }

        // The "+" hangs below the operator on a small hook. With x = 25, y = 60, h = 10 and a sign
        // of 6 by 8, the hook starts at (25, 69), turns at (25, 73) and ends at (30, 73); the sign
        // is centred at x = 30 + 4 + 3 = 37.
        if (row->has_children() && !row->children_displayed()) {
            ExtendedGraphicsTextItem* const plus =
                make_text(row, theme.prompt_color(), QStringLiteral("+"), hierarchy_operator_characters);
            plus->setToolTip(QStringLiteral("Click to divide"));
            double const wp = plus->boundingRect().width();
            double const hp = plus->boundingRect().height();
            QPointF const b(x, y + h / 2 + margin_);
            tree.moveTo(b);
            tree.lineTo(b.x(), b.y() + hp / 2);
            tree.lineTo(b.x() + 5, b.y() + hp / 2);
            plus->setPos(b.x() + 5 + margin_ + wp / 2, b.y() + hp / 2);
        }

        // One entry for each visible row, in row order; the second loop skips the same rows and so
        // can count through them.
        end_points.append(QPointF(x + w / 2 + p, y));
        stack.append({row, QPointF(x, y + h / 2 + p)});
    }

    double largest_end = 0;
    for (QPointF const& end : end_points)
        largest_end = std::max(largest_end, end.x());
    // The right edge can be fixed only after all rows are placed, which is why the names need a
    // second loop. With a largest end of 60, two depths and a name column of 58 it is 60 + 10 + 58
    // + 5 = 133.
    double const right = largest_end + 5 * widths.size() + machine_text_width + 5;

    BehaviourItem const* const last_row = rows.isEmpty() ? nullptr : rows.last();
    int next_end = 0;
    for (BehaviourItem* const row : rows) {
        if (!row->isVisible())
            continue;
        QPointF const end = end_points[next_end++];
        // A separator closes a group of rows, so none is drawn below the last row of the list.
        if (row->is_last_behaviour() && row != last_row) {
            QRectF const r = row->boundingRect();
            double const bottom = mapFromItem(row, QPointF(r.x(), r.y() + r.height())).y();
            separators.moveTo(0, bottom);
            separators.lineTo(right, bottom);
        }
        // Without a name the line runs unbroken from the operator to the right edge.
        name_lines.moveTo(end);
        if (!row->machine_name().isEmpty()) {
            QString const name = without_line_feeds(row->machine_name());
            ExtendedGraphicsTextItem* const item =
                make_text(row, theme.prompt_color(), name, hierarchy_name_characters);
            // Replaces the plain shortening set by make_text with the head::tail form. The width
            // is read only afterwards, as the shown text may have changed.
            item->setText(name, displayed_name(name));
            double const w = item->boundingRect().width();
            // Leaves a margin on both sides of the name. With right = 133 and w = 50 the line
            // stops at 70, the name is centred at 99 and covers 74 to 124, and the line resumes at
            // 128.
            name_lines.lineTo(right - (2 * margin_ + w + 5), end.y());
            item->setPos(right - margin_ - 5 - w / 2, end.y());
            name_lines.moveTo(right - 5, end.y());
        }
        name_lines.lineTo(right, end.y());
    }

    for (ExtendedGraphicsTextItem* const item : text_items_) {
        item->setCursor(Qt::PointingHandCursor);
        item->setHighlightOnHover(true);
    }
    machine_name_column_start_ = right - machine_text_width;

    edge_paths_.append({theme.machine_hierarchy_edge_color(), tree});
    edge_paths_.append({theme.prompt_color(), separators});
    edge_paths_.append({theme.primary_text_color(), name_lines});

    if (!rows.isEmpty()) {
        QRectF const r = rows.last()->boundingRect();
        double const bottom = mapFromItem(rows.last(), QPointF(r.x(), r.y() + r.height())).y();
        bounding_rect_ = QRectF(0, 0, right, bottom);
    }
    setGeometry(bounding_rect_);
    // sizeHint() depends on the new rectangle, so the layout has to be told to ask again.
    updateGeometry();
}

QRectF MachineHierarchyItem::boundingRect() const
{
    return bounding_rect_;
}

void MachineHierarchyItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    Theme const& theme = *Theme::instance();
    BehaviourItem const* const selected = counterexample_->selected_row();
    // The band is drawn first so that the lines, and the child texts painted after this item, stay
    // visible on top of it.
    if (selected != nullptr && selected->isVisible()) {
        QRectF const r = selected->boundingRect();
        double const top = mapFromItem(selected, r.topLeft()).y();
        double const bottom = mapFromItem(selected, r.bottomLeft()).y();
        painter->setPen(theme.highlight_color());
        painter->setBrush(QBrush(theme.highlight_color(), Qt::SolidPattern));
        // A QRect made from two points includes both corners, hence the - 1: a width of 133 gives
        // the columns 0 to 132.
        painter->drawRect(QRect(QPoint(0, static_cast<int>(top)),
                                QPoint(static_cast<int>(bounding_rect_.width()) - 1, static_cast<int>(bottom))));
    }
    // With the band's brush still set, drawPath() would fill the areas enclosed by the lines.
    painter->setBrush(Qt::NoBrush);
    for (QPair<QColor, QPainterPath> const& path : edge_paths_) {
        painter->setPen(path.first);
        painter->drawPath(path.second);
    }
}

void MachineHierarchyItem::setGeometry(QRectF const& rect)
{
    setPos(rect.topLeft());
}

QSizeF MachineHierarchyItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    // Minimum, preferred and maximum size are all the same, so the column has a fixed size for the
    // layout.
    return boundingRect().size();
}

void MachineHierarchyItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // An event that the base class has accepted is finished; only the others are matched against
    // the texts.
    if (event->isAccepted())
        return;
    if (BehaviourItem* const row = row_under(this, event)) {
        counterexample_->set_selected_event_cell(row, 0xFFFFFFFF);
        event->accept();
    }
}

// Clicks beside the texts are left to other items.
void MachineHierarchyItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (BehaviourItem* const row = row_under(this, event)) {
        row->toggle_children();
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace Corvane::GUI
