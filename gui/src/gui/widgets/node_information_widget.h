#pragma once

// The panel that describes one state of one machine: the state's name in the script, the events it can
// perform, its minimal acceptances and whether it is marked divergent, with buttons that open the state in
// the machine graph, the node inspector and the probe window. The debugger shows it for the node selected
// in a behaviour, the machine graph window for the node selected in its graph.

#include <memory>

#include <QFrame>

#include <boost/intrusive_ptr.hpp>

#include "gui/widgets/node_information_widget_form.h"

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

// Whether the machine is an explicit machine of at most 99 states and 99 transitions, small enough to be
// shown as a graph.
bool is_small_tabular_machine(Machine& machine);

// GUI thread only; every machine query runs on it. Keeps the session and the machine alive while it shows
// them and owns a copy of the node; the behaviour belongs to the caller.
class NodeInformationWidget : public QFrame, public Ui::NodeInformationWidget {
    Q_OBJECT

public:
    explicit NodeInformationWidget(QWidget* parent = nullptr);
    ~NodeInformationWidget() override;

    // Shows the node (null: shows nothing, keeping what it was given). The same node of the same machine
    // again changes nothing.
    void set_node(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& tracker,
                  boost::intrusive_ptr<Machine> const& machine, Node const* node, Behaviour const* behaviour);
    // The Graph button shows only when asked and for explicit machines of at most 99 states and 99 transitions.
    void setGraphButtonVisible(bool visible);

    // For tests and the graph window.
    Node const* node() const { return node_.get(); }
    boost::intrusive_ptr<Machine> const& machine() const { return machine_; }
    Behaviour const* behaviour() const { return behaviour_; }
    SessionActionTracker* tracker() const { return tracker_; }
    std::shared_ptr<ProcessCompiler::Session> const& session() const { return session_; }

private Q_SLOTS:
    void show_graph();
    void show_probe();
    void show_node_inspector();

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    SessionActionTracker* tracker_ = nullptr;
    boost::intrusive_ptr<Machine> machine_;
    std::unique_ptr<Node> node_;
    Behaviour const* behaviour_ = nullptr;
};

} // namespace Corvane::GUI
