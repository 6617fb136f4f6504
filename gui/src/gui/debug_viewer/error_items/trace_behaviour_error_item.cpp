/*
 * Draws the event that went wrong as one more labelled edge after the trace. The constructor
 * builds and styles the edge only when there is an event, and the layout methods then size it by
 * its label and stretch it to the cell.
 */
#include "gui/debug_viewer/error_items/trace_behaviour_error_item.h"

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI {

namespace {

// A longer event name shows its last 25 characters behind an ellipsis.
constexpr int label_characters = 25;

} // namespace

TraceBehaviourErrorItem::TraceBehaviourErrorItem(TraceBehaviour const& behaviour,
                                                 std::shared_ptr<ProcessCompiler::Session> const& session,
                                                 CounterexampleItem&, QGraphicsItem* parent)
    : BehaviourErrorItem(parent)
{
    // Event 0 stands for no error event. The edge pointer then stays null, which setGeometry and
    // sizeHint must check before they use it.
    if (behaviour.event() == 0)
        return;
    Theme const& theme = *Theme::instance();
    QColor const& colour = theme.error_color();
    edge_ = new GraphEdgeItem(this);
    edge_->setArrowBrush(QBrush(colour, Qt::SolidPattern));
    edge_->setArrowPen(QPen(colour));
    edge_->setEdgePen(QPen(colour));
    GraphEdgeItemLabel* const label = edge_->label();
    label->setPen(QPen(colour));
    label->setBrush(QBrush(colour, Qt::SolidPattern));
    label->setFont(theme.fixed_width_font());
    label->setMaximumCharacters(label_characters);
    label->setText(
        qpretty_print(PrettyPrinter::detail::Event{behaviour.event()}, SessionState(session.get()), false, false, -1));
    edge_->setStart(QPointF(0, 0));
    // Comes after the label's font, limit and text are set, because the length asked for here is
    // the one that fits this label.
    edge_->setEnd(QPointF(edge_->minimum_length_for_label(), 0));
}

QRectF TraceBehaviourErrorItem::boundingRect() const
{
    return QRectF();
}

void TraceBehaviourErrorItem::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*)
{}

void TraceBehaviourErrorItem::setGeometry(QRectF const& rect)
{
    prepareGeometryChange();
    QGraphicsLayoutItem::setGeometry(rect);
    setPos(rect.topLeft());
    // The edge starts at the item's origin, so ending it at the cell's width makes it span the
    // whole cell.
    if (edge_ != nullptr)
        edge_->setEnd(QPointF(rect.width(), 0));
}

QSizeF TraceBehaviourErrorItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    if (edge_ == nullptr)
        return QSizeF(0, 0);
    // The casts drop the fraction, so 57.8 by 12.6 is reported as 57 by 12.
    return QSizeF(static_cast<int>(edge_->minimum_length_for_label()),
                  static_cast<int>(edge_->boundingRect().height()));
}

} // namespace Corvane::GUI
