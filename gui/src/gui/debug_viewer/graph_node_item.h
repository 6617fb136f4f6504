#pragma once

// One state of a behaviour or a machine, drawn as an outlined circle centred on the item's position. The
// item can be bound to a node of a machine in a compiler session; a node that the session names is drawn
// with the named-node pen. Entering and leaving the item with the mouse is announced by two signals.

#include <memory>

#include <QGraphicsObject>
#include <QPen>

#include <boost/intrusive_ptr.hpp>

namespace Corvane {
class Behaviour;
class Machine;
class Node;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class SessionActionTracker;

// GUI thread only; owned by its parent item.
class GraphNodeItem : public QGraphicsObject {
    Q_OBJECT

public:
    GraphNodeItem(Behaviour const* behaviour, QGraphicsItem* parent);
    ~GraphNodeItem() override;

    // Takes effect at the next paint: requests no repaint.
    void setSize(QSizeF const& size);
    // Sets the plain pen and the named-node pen, then repaints. Set the named-node pen after it.
    void setPen(QPen const& pen);
    void setNamedNodePen(QPen const& pen);

    // Binds the item to a clone of the node of the machine in the session.
    void setNode(std::shared_ptr<ProcessCompiler::Session> const& session, boost::intrusive_ptr<Machine> const& machine,
                 Node const& node, SessionActionTracker& tracker);
    // Unbinds the item; the tracker stays known.
    void setNode();

    boost::intrusive_ptr<Machine> machine() const { return machine_; }
    Node const* node() const { return node_.get(); }
    std::shared_ptr<ProcessCompiler::Session> const& session() const { return session_; }
    SessionActionTracker* action_tracker() const { return tracker_; }
    Behaviour const* behaviour() const { return behaviour_; }
    bool named() const { return named_; }
    QPen const& pen() const { return pen_; }
    QPen const& namedNodePen() const { return named_node_pen_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

Q_SIGNALS:
    void hover_enter();
    void hover_leave();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    double width_ = 0.0;
    double height_ = 0.0;
    QPen pen_;
    QPen named_node_pen_;
    bool named_ = false;
    std::shared_ptr<ProcessCompiler::Session> session_;
    boost::intrusive_ptr<Machine> machine_;
    std::unique_ptr<Node> node_;
    SessionActionTracker* tracker_ = nullptr;
    Behaviour const* behaviour_ = nullptr;
};

} // namespace Corvane::GUI
