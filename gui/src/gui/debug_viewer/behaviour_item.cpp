#include "gui/debug_viewer/behaviour_item.h"

#include <QMenu>

#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI {

BehaviourItem::BehaviourItem(Behaviour const& behaviour, QString const& title, CounterexampleItem* counterexample_item,
                             BehaviourItem* parent_row)
    : QGraphicsObject(nullptr), counterexample_(counterexample_item), behaviour_(behaviour), title_(title),
      parent_row_(parent_row)
{}

BehaviourItem::~BehaviourItem() = default;

QRectF BehaviourItem::boundingRect() const
{
    return bounding_rect_;
}

void BehaviourItem::paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) {}
void BehaviourItem::setGeometry(QRectF const& rect)
{
    QGraphicsLayoutItem::setGeometry(rect);
}
void BehaviourItem::add_actions(QMenu&) const {}
void BehaviourItem::sync_with_behaviour() {}
double BehaviourItem::required_column_size(unsigned int) const
{
    return 0.0;
}
void BehaviourItem::column_widths_changed(QList<double> const&) {}
void BehaviourItem::relayout_error_item() {}
bool BehaviourItem::has_children() const
{
    return behaviour_.division_type() != 0;
}
void BehaviourItem::set_children_visible(bool) {}
void BehaviourItem::recursively_set_children_visible(bool) {}
bool BehaviourItem::is_inactive() const
{
    return true;
}
bool BehaviourItem::is_last_behaviour() const
{
    return true;
}
int BehaviourItem::cell_for_coordinate(QPointF const&) const
{
    return -1;
}
int BehaviourItem::node_for_coordinate(QPointF const&) const
{
    return -1;
}
QStringList BehaviourItem::trace_to_string_list() const
{
    return {};
}
void BehaviourItem::ensure_expanded() {}
void BehaviourItem::toggle_children() {}
void BehaviourItem::contextMenuEvent(QGraphicsSceneContextMenuEvent*) {}
void BehaviourItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {}
void BehaviourItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {}
void BehaviourItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}
void BehaviourItem::hoverMoveEvent(QGraphicsSceneHoverEvent*) {}
void BehaviourItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {}
QSizeF BehaviourItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    return bounding_rect_.size();
}
void BehaviourItem::copy_trace() {}
void BehaviourItem::node_hover_in() {}
void BehaviourItem::node_hover_out() {}
void BehaviourItem::selection_changed() {}
void BehaviourItem::create_children() {}
GraphNodeItem* BehaviourItem::create_node(Node const*)
{
    return nullptr;
}
GraphEdgeItem* BehaviourItem::create_edge(unsigned int)
{
    return nullptr;
}
void BehaviourItem::set_edge_event(GraphEdgeItem*, unsigned int, unsigned int, bool) {}
void BehaviourItem::delete_node(int) {}
QRectF BehaviourItem::column_rect(int) const
{
    return {};
}

} // namespace Corvane::GUI
