/*
 * Chooses between the two forms of priority and builds a PrioritiseMachine over the input, whose
 * filtering happens later as that machine is walked. The factory and the operator both decide by
 * whether the level list is empty.
 */
#include "lts/operators/prioritise.h"

#include "lts/operators/prioritise_machine.h"

namespace Corvane {

Prioritise::Factory::Factory(std::vector<BitSet> const& levels) : levels_(levels)
{}

Prioritise::Factory::Factory(std::vector<std::pair<unsigned int, unsigned int>> const& pairs) : pairs_(pairs)
{}

std::unique_ptr<Operator> Prioritise::Factory::create_operator(SemanticModel const& model,
                                                               boost::intrusive_ptr<Machine> const& machine,
                                                               Node const& root)
{
    // An empty level list selects the pair form, which also keeps the level constructor's
    // assertion satisfied. With no pairs either, no event is blocked.
    if (!levels_.empty())
        return std::make_unique<Prioritise>(levels_, model, machine, root);
    return std::make_unique<Prioritise>(pairs_, model, machine, root);
}

Prioritise::Prioritise(std::vector<BitSet> const& levels, SemanticModel const& model,
                       boost::intrusive_ptr<Machine> const& machine, Node const& root)
    : Operator(model, machine, root), levels_(levels)
{}

Prioritise::Prioritise(std::vector<std::pair<unsigned int, unsigned int>> const& pairs, SemanticModel const& model,
                       boost::intrusive_ptr<Machine> const& machine, Node const& root)
    : Operator(model, machine, root), pairs_(pairs)
{}

Prioritise::~Prioritise() = default;

// The node map flag and the canceller go unused, because constructing the machine visits no
// states.
boost::intrusive_ptr<Machine> Prioritise::execute(bool, Canceller*)
{
    if (!levels_.empty())
        return new PrioritiseMachine(input_machine(), root(), levels_);
    return new PrioritiseMachine(input_machine(), root(), pairs_);
}

} // namespace Corvane
