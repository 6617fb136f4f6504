#pragma once

// The window that shows the transition graph of one machine laid out by the external layout program:
// every state a circle, every transition an arrow labelled with its event. A machine that is not already
// tabular is first enumerated from the node the window was opened for. The transitions of a behaviour
// given to the window are drawn in the highlight colour; selecting one state shows its information in
// the side panel.

#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include <QString>

#include "compiler/semantic_model.h"
#include "gui/graph_window.h"
#include "gui/machine_graph_window_form.h"
#include "gui/remote_graph_renderer.h"
#include "lts/enumerated_machine.h"
#include "lts/node.h"
#include "lts/tabular_enumerated_machine.h"
#include "lts/tabular_machine_graph.h"

namespace Corvane {
class Behaviour;
class Machine;
} // namespace Corvane

namespace Corvane::GUI {

// A top-level window that deletes itself when closed; see GraphWindow for its life. The background
// layout touches only the layout fields below. The renderer sees the tabular machine as a graph whose
// vertices are its states and whose edges are the indices of its transition table.
class MachineGraphWindow : public GraphWindow {
    Q_OBJECT

public:
    // Machines with more states or transitions than this are not sent to the layout program: it would run
    // for a long time and then fail anyway.
    static constexpr std::size_t maximum_graph_size = 20000;

    // `behaviour` (may be null) is a path through `machine` whose transitions are highlighted.
    MachineGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& action_tracker,
                       ProcessCompiler::SemanticModel semantic_model, boost::intrusive_ptr<Machine> const& machine,
                       Node const& node, Behaviour const* behaviour, QWidget* parent = nullptr);
    ~MachineGraphWindow() override;

private Q_SLOTS:
    void selection_changed();

protected:
    void background_layout() override;
    QString write_graph_to_dot_file(QString const& path) const override;
    void layout_using_graphviz() override;

private:
    // (node before, event, node after).
    using BehaviourStep = std::tuple<std::unique_ptr<Node>, unsigned int, std::unique_ptr<Node>>;

    // The event as the session prints it.
    QString event_text(unsigned int event) const;
    // Collects the steps of the behaviour and its description.
    void collect_behaviour_steps(Behaviour const& behaviour);

    Ui_MachineGraphWindow ui;
    ProcessCompiler::SemanticModel semantic_model;
    boost::intrusive_ptr<Machine> machine;
    std::unique_ptr<Node> node;
    boost::intrusive_ptr<Machine> enumerated_machine;
    TabularEnumeratedMachine* tabular_machine = nullptr;
    unsigned int start_state = 0;
    std::unique_ptr<RemoteGraphRenderer<TabularEnumeratedMachine*>> renderer;
    std::vector<BehaviourStep> behaviour_steps;
    std::vector<EnumeratedMachine::Transition> highlighted_transitions;
    QString behaviour_description;
};

} // namespace Corvane::GUI
