#pragma once

// The window that shows the transition graph of one machine laid out by the external layout program:
// every state a circle, every transition an arrow labelled with its event. A machine that is not already
// tabular is first enumerated from the node the window was opened for. The transitions of a behaviour
// given to the window are drawn in the highlight colour; selecting one state shows its information in
// the side panel.

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/graph/graph_traits.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/property_map/property_map.hpp>

#include <QString>

#include "compiler/semantic_model.h"
#include "gui/graph_window.h"
#include "gui/machine_graph_window_form.h"
#include "gui/remote_graph_renderer.h"
#include "lts/enumerated_machine.h"
#include "lts/node.h"
#include "lts/tabular_enumerated_machine.h"

namespace Corvane {
class Behaviour;
class Machine;
} // namespace Corvane

// The tabular machine as a directed graph for the renderer: the states are the vertices, the transition
// indices of the transition table the edges.
namespace boost {

struct tabular_enumerated_machine_traversal_tag : public vertex_list_graph_tag,
                                                  public edge_list_graph_tag,
                                                  public incidence_graph_tag {};

template <>
struct graph_traits<Corvane::TabularEnumeratedMachine*> {
    using vertex_descriptor = unsigned int;
    using edge_descriptor = unsigned int;
    using directed_category = directed_tag;
    using edge_parallel_category = allow_parallel_edge_tag;
    using traversal_category = tabular_enumerated_machine_traversal_tag;
    using vertex_iterator = counting_iterator<unsigned int>;
    using edge_iterator = counting_iterator<unsigned int>;
    using out_edge_iterator = counting_iterator<unsigned int>;
    using vertices_size_type = unsigned int;
    using edges_size_type = std::size_t;
    using degree_size_type = unsigned int;
    static vertex_descriptor null_vertex() { return static_cast<unsigned int>(-1); }
};

unsigned int num_vertices(Corvane::TabularEnumeratedMachine* machine);
std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
vertices(Corvane::TabularEnumeratedMachine* machine);
std::size_t num_edges(Corvane::TabularEnumeratedMachine* machine);
std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
edges(Corvane::TabularEnumeratedMachine* machine);
// The state whose range of the transition table holds the transition.
unsigned int source(unsigned int transition, Corvane::TabularEnumeratedMachine* machine);
unsigned int target(unsigned int transition, Corvane::TabularEnumeratedMachine* machine);
std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
out_edges(unsigned int state, Corvane::TabularEnumeratedMachine* machine);
unsigned int out_degree(unsigned int state, Corvane::TabularEnumeratedMachine* machine);
typed_identity_property_map<unsigned int> get(vertex_index_t, Corvane::TabularEnumeratedMachine* machine);
typed_identity_property_map<unsigned int> get(edge_index_t, Corvane::TabularEnumeratedMachine* machine);

} // namespace boost

// The renderer calls the graph functions unqualified: argument lookup of a machine pointer searches here.
namespace Corvane {
using boost::edges;
using boost::num_edges;
using boost::num_vertices;
using boost::out_degree;
using boost::out_edges;
using boost::source;
using boost::target;
using boost::vertices;
} // namespace Corvane

namespace Corvane::GUI {

// A top-level window that deletes itself when closed; see GraphWindow for its life. The background
// layout touches only the layout fields below.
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
