/*
 * Repeats the rows' machine names, right-aligned, on a panel of their own. relayout() measures the
 * names first, then places one child text level with each visible row and finally spans the panel
 * from the first row to the last. paint() draws only the background and the selected row's band,
 * on top of which the child texts appear. Heights are mapped from the rows at the float's current
 * position, so moving it sideways keeps them right, while a vertical shift against the rows calls
 * for another relayout().
 */
#include "gui/debug_viewer/machine_name_float.h"

#include <algorithm>

// The machine graph window's header, which follows in the same unity batch, uses the graph property tags
// without including them.
#include <boost/graph/properties.hpp>

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>

#include "core/theme.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"

namespace Corvane::GUI {

namespace {

// Used for measuring and for the texts alike; a larger limit in the texts alone would let names
// stick out of the panel.
constexpr int float_name_characters = 16;

QString unnamed()
{
    return QStringLiteral("(Unnamed)");
}

} // namespace

MachineNameFloat::MachineNameFloat(CounterexampleItem* counterexample)
    : QGraphicsWidget(counterexample), counterexample_(counterexample)
{
    connect(counterexample_, SIGNAL(selection_changed()), this, SLOT(selection_changed()));
    setOpacity(0.8);
}

MachineNameFloat::~MachineNameFloat() = default;

void MachineNameFloat::selection_changed()
{
    // Names and size do not depend on the selection, only the band that paint() draws does.
    update();
}

double MachineNameFloat::compute_machine_text_width() const
{
    QFontMetricsF const metrics(Theme::instance()->fixed_width_font());
    double width = metrics.horizontalAdvance(unnamed());
    for (BehaviourItem const* const row : counterexample_->displayed_behaviours())
        if (row->isVisible() && !row->machine_name().isEmpty())
            width = std::max(width, metrics.horizontalAdvance(ExtendedGraphicsTextItem::elided_text(
                                        row->machine_name(), float_name_characters)));
    return width;
}

void MachineNameFloat::relayout()
{
    qDeleteAll(text_items_);
    text_items_.clear();
    // Announced before bounding_rect_ is replaced, as the scene still needs the old area.
    prepareGeometryChange();

    Theme const& theme = *Theme::instance();
    double const width = compute_machine_text_width();
    QList<BehaviourItem*> const rows = counterexample_->displayed_behaviours();
    for (BehaviourItem* const row : rows) {
        if (!row->isVisible())
            continue;
        auto* const item = new ExtendedGraphicsTextItem(this);
        item->setFont(theme.fixed_width_font());
        item->setPen(QPen(theme.prompt_color()));
        item->setBrush(QBrush(theme.prompt_color(), Qt::SolidPattern));
        item->setMaximumCharacters(float_name_characters);
        // The line feeds are removed from a copy, so the row keeps its name as it is.
        QString name = row->machine_name().isEmpty() ? unnamed() : row->machine_name();
        item->setText(name.remove(QLatin1Char('\n')));
        double const y = mapFromItem(row, QPointF(0, row->node_line())).y();
        // The position is the middle of the text, which makes the names end at the right edge:
        // with a width of 100 and a text of 60 the middle is at 70 and the text covers 40 to 100.
        item->setPos(width - item->boundingRect().width() / 2, y);
        text_items_.append(item);
    }
    for (ExtendedGraphicsTextItem* const item : text_items_) {
        item->setCursor(Qt::PointingHandCursor);
        item->setHighlightOnHover(true);
    }
    if (!rows.isEmpty()) {
        BehaviourItem const* const first = rows.first();
        BehaviourItem const* const last = rows.last();
        double const top = mapFromItem(first, first->boundingRect().topLeft()).y();
        double const bottom = mapFromItem(last, last->boundingRect().bottomLeft()).y();
        // Unlike the hierarchy column, the panel need not begin at y = 0: its top is wherever the
        // first row lies in the float's coordinates.
        bounding_rect_ = QRectF(QPointF(0, top), QPointF(width, bottom));
    }
    updateGeometry();
}

void MachineNameFloat::setGeometry(QRectF const& rect)
{
    setPos(rect.topLeft());
}

void MachineNameFloat::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    Theme const& theme = *Theme::instance();
    // The background has no outline and goes first, since it would otherwise cover the selected
    // row's band.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(theme.base_color(), Qt::SolidPattern));
    painter->drawRect(bounding_rect_);

    BehaviourItem const* const selected = counterexample_->selected_row();
    if (selected != nullptr && selected->isVisible()) {
        QRectF const r = selected->boundingRect();
        double const top = mapFromItem(selected, r.topLeft()).y();
        double const bottom = mapFromItem(selected, r.bottomLeft()).y();
        painter->setPen(theme.highlight_color());
        painter->setBrush(QBrush(theme.highlight_color(), Qt::SolidPattern));
        // Both corners belong to the QRect, so a width of 90 runs from 0 to 89 and the band ends
        // with the panel.
        painter->drawRect(QRect(QPoint(0, static_cast<int>(top)),
                                QPoint(static_cast<int>(bounding_rect_.width()) - 1, static_cast<int>(bottom))));
    }
}

QRectF MachineNameFloat::boundingRect() const
{
    return bounding_rect_;
}

QSizeF MachineNameFloat::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    return boundingRect().size();
}

} // namespace Corvane::GUI
