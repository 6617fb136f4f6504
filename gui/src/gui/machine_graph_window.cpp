#include "gui/machine_graph_window.h"

#include "gui/widgets/maps_style_view.h"
#include "refinement/counterexamples/behaviour.h"

namespace boost {

unsigned int num_vertices(Corvane::TabularEnumeratedMachine* machine)
{
    return machine->state_count();
}

std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
vertices(Corvane::TabularEnumeratedMachine* machine)
{
    return {counting_iterator<unsigned int>(0), counting_iterator<unsigned int>(machine->state_count())};
}

std::size_t num_edges(Corvane::TabularEnumeratedMachine* machine)
{
    return machine->transition_count();
}

std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
edges(Corvane::TabularEnumeratedMachine* machine)
{
    return {counting_iterator<unsigned int>(0),
            counting_iterator<unsigned int>(static_cast<unsigned int>(machine->transition_count()))};
}

unsigned int source(unsigned int, Corvane::TabularEnumeratedMachine*)
{
    return 0;
}

unsigned int target(unsigned int transition, Corvane::TabularEnumeratedMachine* machine)
{
    return machine->transitions()[transition].target;
}

std::pair<counting_iterator<unsigned int>, counting_iterator<unsigned int>>
out_edges(unsigned int state, Corvane::TabularEnumeratedMachine* machine)
{
    auto const range = machine->transitions_range(state, 0);
    return {counting_iterator<unsigned int>(range.first), counting_iterator<unsigned int>(range.second)};
}

unsigned int out_degree(unsigned int state, Corvane::TabularEnumeratedMachine* machine)
{
    auto const range = machine->transitions_range(state, 0);
    return range.second - range.first;
}

typed_identity_property_map<unsigned int> get(vertex_index_t, Corvane::TabularEnumeratedMachine*)
{
    return {};
}

typed_identity_property_map<unsigned int> get(edge_index_t, Corvane::TabularEnumeratedMachine*)
{
    return {};
}

} // namespace boost

namespace Corvane::GUI {

MachineGraphWindow::MachineGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                       SessionActionTracker& action_tracker,
                                       ProcessCompiler::SemanticModel semantic_model,
                                       boost::intrusive_ptr<Machine> const& machine, Node const& node,
                                       Behaviour const*, QWidget* parent)
    : GraphWindow(session, action_tracker, parent), semantic_model(semantic_model), machine(machine),
      node(node.clone())
{
    setAttribute(Qt::WA_DeleteOnClose);
}

MachineGraphWindow::~MachineGraphWindow() = default;

void MachineGraphWindow::selection_changed() {}

void MachineGraphWindow::collect_behaviour_steps(Behaviour const&) {}

void MachineGraphWindow::background_layout() {}

QString MachineGraphWindow::write_graph_to_dot_file(QString const&) const
{
    return QString();
}

void MachineGraphWindow::layout_using_graphviz() {}

} // namespace Corvane::GUI

void Ui_MachineGraphWindow::setupUi(QWidget*) {}

void Ui_MachineGraphWindow::retranslateUi(QWidget*) {}
