/*
 * Binds the borrowed factory and takes a counted reference to each machine; no handler is made
 * here, as that waits for the derived explorer's initialise.
 */
#include "refinement/machine_pair_explorer.h"

namespace Corvane {

MachinePairExplorer::MachinePairExplorer(NodePairHandlerFactory& factory,
                                         boost::intrusive_ptr<Machine> const& specification,
                                         boost::intrusive_ptr<Machine> const& implementation)
    : factory_(factory), specification_(specification), implementation_(implementation)
{}

MachinePairExplorer::~MachinePairExplorer() = default;

} // namespace Corvane
