#pragma once

// One row of a counterexample in the debugger: the behaviour of one machine drawn left to right as a chain
// of states (node items) and steps (edge items labelled with the event), ending with the row's error item.
// A row whose machine is composed of components can be divided: it then creates rows for the component
// behaviours, shown directly below it with their columns aligned to its own.

#include <QGraphicsLayoutItem>
#include <QGraphicsObject>
#include <QList>
#include <QString>

class QGraphicsTextItem;
class QMenu;

namespace Corvane {
class Behaviour;
class Node;
} // namespace Corvane

namespace Corvane::GUI {

class BehaviourErrorItem;
class CounterexampleItem;
class GraphEdgeItem;
class GraphNodeItem;

// GUI thread only. A child item of its counterexample item, which keeps it for its own life; the rows of
// the component behaviours are children of the counterexample item too, not of this row.
class BehaviourItem : public QGraphicsObject, public QGraphicsLayoutItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem QGraphicsLayoutItem)

public:
    BehaviourItem(Behaviour const& behaviour, QString const& title, CounterexampleItem* counterexample_item,
                  BehaviourItem* parent_row);
    ~BehaviourItem() override;

    virtual Behaviour const& behaviour() const { return behaviour_; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    void setGeometry(QRectF const& rect) override;
    // "Copy Trace", and "Show Children" or "Hide Children" (enabled only when the row can be divided).
    virtual void add_actions(QMenu& menu) const;

    // Rebuilds the nodes, edges and labels from the behaviour and the hidden columns.
    void sync_with_behaviour();
    double required_column_size(unsigned int column) const;
    void column_widths_changed(QList<double> const& widths);
    void relayout_error_item();

    bool has_children() const;
    void set_children_visible(bool visible);
    void recursively_set_children_visible(bool visible);
    bool is_inactive() const;
    bool is_last_behaviour() const;
    int cell_for_coordinate(QPointF const& point) const;
    int node_for_coordinate(QPointF const& point) const;
    virtual QStringList trace_to_string_list() const;

    CounterexampleItem* parent_counterexample() const { return counterexample_; }
    BehaviourItem* parent_item() { return parent_row_; }
    BehaviourItem const* parent_item() const { return parent_row_; }
    QList<BehaviourItem*> const& sub_behaviours() const { return sub_behaviours_; }
    bool children_displayed() const { return children_displayed_; }
    QString const& operator_text() const { return operator_text_; }
    QString const& operator_description() const { return operator_description_; }
    QString const& machine_name() const { return machine_name_; }
    QString const& title() const { return title_; }
    double node_line() const { return node_line_; }
    double node_size() const { return node_size_; }
    unsigned int drawn_column_count() const { return drawn_column_count_; }
    QList<GraphEdgeItem*> const& edges() const { return edges_; }
    QList<GraphNodeItem*> const& nodes() const { return nodes_; }
    BehaviourErrorItem* error_item() const { return error_item_; }
    QGraphicsTextItem* title_item() const { return title_item_; }
    int hovered_cell() const { return hovered_cell_; }
    int hovered_node() const { return hovered_node_; }

public Q_SLOTS:
    void ensure_expanded();
    void toggle_children();

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

private Q_SLOTS:
    void copy_trace();
    void node_hover_in();
    void node_hover_out();
    void selection_changed();

private:
    void create_children();
    GraphNodeItem* create_node(Node const* node);
    GraphEdgeItem* create_edge(unsigned int event);
    void set_edge_event(GraphEdgeItem* edge, unsigned int event, unsigned int index, bool has_state);
    void delete_node(int index);
    // The rectangle of a drawn column's shading, or an empty one.
    QRectF column_rect(int column) const;

    double node_line_ = 0.0;
    double node_size_ = 20.0;
    unsigned int drawn_column_count_ = 0;
    CounterexampleItem* counterexample_ = nullptr;
    QList<GraphEdgeItem*> edges_;
    QList<GraphNodeItem*> nodes_;
    Behaviour const& behaviour_;
    QString machine_name_;
    QString operator_description_;
    QString title_;
    QString operator_text_;
    BehaviourItem* parent_row_ = nullptr;
    bool children_created_ = false;
    bool children_displayed_ = false;
    QList<BehaviourItem*> sub_behaviours_;
    QGraphicsTextItem* title_item_ = nullptr;
    BehaviourErrorItem* error_item_ = nullptr;
    QRectF bounding_rect_;
    int hovered_cell_ = -1;
    int hovered_node_ = -1;
    double title_width_ = 0.0;
};

} // namespace Corvane::GUI
