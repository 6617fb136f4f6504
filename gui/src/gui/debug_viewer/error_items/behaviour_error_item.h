#pragma once

// The item at the end of a behaviour row that shows in what way the behaviour is an error: the error event
// of a trace behaviour, the minimal acceptance (or maximal refusal) of an acceptance behaviour, a
// divergence, or the loop back to an earlier state. The behaviour row asks it for a size hint, gives it a
// rectangle and tells a loop item where the row's nodes and edges are.

#include <memory>

#include <QGraphicsLayoutItem>
#include <QGraphicsObject>
#include <QList>

#include "gui/debug_viewer/counterexample_item.h"

class QMenu;

namespace Corvane {
class Behaviour;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class GraphEdgeItem;
class GraphNodeItem;

// GUI thread only. A child item of its behaviour row, which places it like a layout item. The concrete
// items draw nothing themselves and have an empty bounding rectangle: what is seen are their children.
class BehaviourErrorItem : public QGraphicsObject, public QGraphicsLayoutItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsLayoutItem)

public:
    // The item for the behaviour's type: trace, minimal acceptance, divergence or loop. A segmented
    // behaviour is passed as its last section; the behaviour must not be segmented.
    static BehaviourErrorItem* construct(Behaviour const& behaviour,
                                         std::shared_ptr<ProcessCompiler::Session> const& session,
                                         CounterexampleItem& counterexample, QGraphicsItem* parent);

    // The actions of the row's context menu that belong to the error; none here.
    virtual void add_actions(QMenu& menu) const;
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override = 0;
    // Called after the row placed its items: offset is the number of node items of earlier sections of a
    // segmented behaviour, edges and nodes the row's items in order (a node entry is null where no node is
    // drawn), hidden_columns the counterexample item's. Only the loop item acts on it.
    virtual void relayout(unsigned int offset, QList<GraphEdgeItem*> const& edges, QList<GraphNodeItem*> const& nodes,
                          QList<unsigned int> const& hidden_columns);
    // Whether the row leaves out the node of the behaviour's last state.
    virtual bool hide_last_node() const;

public Q_SLOTS:
    virtual void set_event_set_mode(CounterexampleItem::EventSetMode mode);
    virtual void set_view_taus(bool view_taus);

protected:
    explicit BehaviourErrorItem(QGraphicsItem* parent);
};

} // namespace Corvane::GUI
