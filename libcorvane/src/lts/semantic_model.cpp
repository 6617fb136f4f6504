/*
 * Decides whether an implementation state is allowed by the specification state it is paired with,
 * under three models of growing strictness. The failures check compares minimal acceptances
 * through the accessors' cursors; the divergences model settles divergence first and then falls
 * back on that check. A null result means no violation, and only a divergent specification clears
 * the flag for exploring successors. Two helpers reduce acceptance lists and pick an unused event.
 */
#include "lts/semantic_model.h"

#include <algorithm>

#include "lts/machine_accessor.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "runtime/fatal_error.h"

namespace Corvane {

SemanticModel const& SemanticModel::from_kind(Kind kind)
{
    switch (kind) {
    case traces: return TracesModel::instance();
    case failures: return FailuresModel::instance();
    case failures_divergences: return FailuresDivergencesModel::instance();
    }
    // Reached when the value is none of the three enumerators, for instance a byte cast to Kind.
    panic("SemanticModel::from_kind: unknown model");
}

TracesModel const& TracesModel::instance()
{
    // Built on the first call and then shared, so models can be compared by address within a
    // process.
    static TracesModel const model;
    return model;
}

FailuresModel const& FailuresModel::instance()
{
    static FailuresModel const model;
    return model;
}

FailuresDivergencesModel const& FailuresDivergencesModel::instance()
{
    static FailuresDivergencesModel const model;
    return model;
}

// The trace condition is tested by the caller while it walks the transitions.
std::unique_ptr<Counterexample::Reconstructor> TracesModel::check_node_pair(Canceller*, NodePair const&,
                                                                            MachineAccessor&, MachineAccessor&,
                                                                            bool&) const
{
    return nullptr;
}

std::unique_ptr<Counterexample::Reconstructor> FailuresModel::check_node_pair(Canceller*, NodePair const& pair,
                                                                              MachineAccessor& specification,
                                                                              MachineAccessor& implementation,
                                                                              bool&) const
{
    if (compare_min_acceptances(specification, implementation))
        return nullptr;
    return std::make_unique<FailureCounterexample::Reconstructor>(pair);
}

bool FailuresModel::compare_min_acceptances(MachineAccessor& specification, MachineAccessor& implementation)
{
    // An implementation node without minimal acceptances passes at once. If it has one and the
    // specification has none, the check fails.
    for (; implementation.has_current_min_acceptance(); implementation.advance_min_acceptance()) {
        BitSet const& offered = implementation.current_min_acceptance();
        bool covered = false;
        // The inner walk stops anywhere in the specification's list, so it is rewound for each
        // implementation acceptance.
        for (specification.reset_min_acceptance(); specification.has_current_min_acceptance();
             specification.advance_min_acceptance()) {
            // With a specification acceptance {2}, an offer of {2, 3} is covered, while {3} alone
            // refuses 2 and is not.
            if (specification.current_min_acceptance().subseteq(offered)) {
                covered = true;
                break;
            }
        }
        if (!covered)
            return false;
    }
    return true;
}

std::unique_ptr<Counterexample::Reconstructor> FailuresDivergencesModel::check_node_pair(
    Canceller* canceller, NodePair const& pair, MachineAccessor& specification, MachineAccessor& implementation,
    bool& explore_successors) const
{
    // After a divergent specification state every behaviour is allowed.
    if (specification.is_divergent(canceller)) {
        explore_successors = false;
        return nullptr;
    }
    // Asked only once the specification is known not to diverge here, so any path found is a
    // violation. It is reported before acceptances are compared.
    if (auto path = implementation.divergence_path(canceller))
        return std::make_unique<RefinementDivergenceCounterexample::Reconstructor>(*path, pair);
    return FailuresModel::check_node_pair(canceller, pair, specification, implementation, explore_successors);
}

std::unique_ptr<Counterexample::Reconstructor> FailuresDivergencesModel::check_node_pair_but_divergence(
    Canceller* canceller, NodePair const& pair, MachineAccessor& specification, MachineAccessor& implementation,
    bool& explore_successors) const
{
    if (specification.is_divergent(canceller)) {
        explore_successors = false;
        return nullptr;
    }
    return FailuresModel::check_node_pair(canceller, pair, specification, implementation, explore_successors);
}

void minimise_acceptance_set(std::vector<boost::shared_ptr<BitSet>>& sets)
{
    // The comparisons dereference the pointers, so no entry may be null. Sorting by value also
    // brings equal sets together, as std::unique requires.
    std::sort(sets.begin(), sets.end(), [](auto const& a, auto const& b) { return *a < *b; });
    sets.erase(std::unique(sets.begin(), sets.end(), [](auto const& a, auto const& b) { return *a == *b; }),
               sets.end());
    // Smaller sets come first, so a set's subsets all stand before it.
    auto kept = sets.begin();
    // The slots before kept hold the minimal sets found so far. Comparing with those is enough: a
    // dropped set has a kept subset, which is also a subset of whatever contains the dropped one.
    // For example {2}, {3}, {2, 4} leaves {2}, {3}.
    for (auto candidate = sets.begin(); candidate != sets.end(); ++candidate) {
        bool has_subset =
            std::any_of(sets.begin(), kept, [&](auto const& smaller) { return smaller->subset(**candidate); });
        if (!has_subset)
            *kept++ = std::move(*candidate);
    }
    sets.erase(kept, sets.end());
}

unsigned int find_lowest_free_event(BitSet const& used)
{
    // Events below 2 are not visible and are not looked at: {2, 3, 5} gives 4, and an empty set
    // gives 2.
    unsigned int event = 2;
    while (used.member(event))
        ++event;
    return event;
}

} // namespace Corvane
