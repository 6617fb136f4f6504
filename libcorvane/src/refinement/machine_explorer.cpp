/*
 * Binds the borrowed factory and takes a counted reference to the machine for derived explorers.
 */
#include "refinement/machine_explorer.h"

namespace Corvane {

MachineExplorer::MachineExplorer(NodeHandlerFactory& factory, boost::intrusive_ptr<Machine> const& machine)
    : factory_(factory), machine_(machine)
{}

MachineExplorer::~MachineExplorer() = default;

} // namespace Corvane
