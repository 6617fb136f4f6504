#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/machine.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

class Canceller;
class MachineAccessor;
class NodePair;

// What refinement means: a process-wide singleton consulted for every
// (specification, implementation) state pair of a check. Its kind identifies
// it across processes.
class SemanticModel {
public:
    enum Kind : std::uint8_t { traces = 0, failures = 1, failures_divergences = 2 };

    virtual ~SemanticModel() = default;

    // The violation found at this pair, or null. Both accessors are freshly set
    // up for the pair's nodes and made with properties(). When the flag comes
    // back false the caller does not explore the pair's successors.
    virtual std::unique_ptr<Counterexample::Reconstructor> check_node_pair(Canceller* canceller, NodePair const& pair,
                                                                           MachineAccessor& specification,
                                                                           MachineAccessor& implementation,
                                                                           bool& explore_successors) const = 0;
    virtual Kind kind() const = 0;
    virtual Machine::Properties properties() const = 0;

    // The singleton of that kind; any other kind is an internal inconsistency.
    static SemanticModel const& from_kind(Kind kind);
};

class TracesModel : public SemanticModel {
public:
    static TracesModel const& instance();

    std::unique_ptr<Counterexample::Reconstructor> check_node_pair(Canceller* canceller, NodePair const& pair,
                                                                   MachineAccessor& specification,
                                                                   MachineAccessor& implementation,
                                                                   bool& explore_successors) const override;
    Kind kind() const override { return traces; }
    Machine::Properties properties() const override { return Machine::transitions_property; }
};

class FailuresModel : public SemanticModel {
public:
    static FailuresModel const& instance();

    std::unique_ptr<Counterexample::Reconstructor> check_node_pair(Canceller* canceller, NodePair const& pair,
                                                                   MachineAccessor& specification,
                                                                   MachineAccessor& implementation,
                                                                   bool& explore_successors) const override;
    Kind kind() const override { return failures; }
    Machine::Properties properties() const override
    {
        return Machine::transitions_property | Machine::min_acceptances_property;
    }

    // True when every minimal acceptance of the implementation's current node
    // contains a minimal acceptance of the SPEC side's current node. The
    // implementation accessor must be freshly set up: its cursor is not reset.
    static bool compare_min_acceptances(MachineAccessor& specification, MachineAccessor& implementation);
};

class FailuresDivergencesModel : public FailuresModel {
public:
    static FailuresDivergencesModel const& instance();

    std::unique_ptr<Counterexample::Reconstructor> check_node_pair(Canceller* canceller, NodePair const& pair,
                                                                   MachineAccessor& specification,
                                                                   MachineAccessor& implementation,
                                                                   bool& explore_successors) const override;
    // The same without asking whether the implementation's state diverges.
    std::unique_ptr<Counterexample::Reconstructor> check_node_pair_but_divergence(
        Canceller* canceller, NodePair const& pair, MachineAccessor& specification, MachineAccessor& implementation,
        bool& explore_successors) const;
    Kind kind() const override { return failures_divergences; }
    Machine::Properties properties() const override
    {
        return FailuresModel::properties() | Machine::divergences_property;
    }
};

// Shared acceptance sets compare by the sets they point to.
inline bool operator<(boost::shared_ptr<BitSet> const& a, boost::shared_ptr<BitSet> const& b)
{
    return *a < *b;
}
inline bool operator==(boost::shared_ptr<BitSet> const& a, boost::shared_ptr<BitSet> const& b)
{
    return *a == *b;
}

// Rewrites the list to its minimal members (no set contains another), sorted.
void minimise_acceptance_set(std::vector<boost::shared_ptr<BitSet>>& sets);

// The smallest visible event (2 upwards) that the set does not contain.
unsigned int find_lowest_free_event(BitSet const& used);

} // namespace Corvane
