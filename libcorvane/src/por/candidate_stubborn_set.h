#pragma once

// Candidate stubborn sets for mode fast: compile precomputes a few sets of
// graph nodes (one per component, plus unions for the component combinations
// that synchronise most often), and in each state the static accessor
// (static_partial_order_reduction_machine_accessor.h) keeps the rules of the
// best candidate that is a stubborn set there.

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/serialization/access.hpp>

#include "lts/bit_set.h"
#include "por/component_information.h"
#include "por/dependency_graph.h"

namespace Corvane::POR {

class PartialOrderReductionMachine;

// A set of global-graph nodes; a value. Built by compile, then read by any
// number of accessors.
class CandidateStubbornSet {
public:
    CandidateStubbornSet() = default;

    // One candidate per leaf component, in leaf-component order.
    static void construct_simple_candidates(PartialOrderReductionMachine const& machine,
                                            std::vector<ComponentInformation> const& information,
                                            std::vector<CandidateStubbornSet>& candidates);
    // The simple candidates and the unions for the most frequent
    // synchronisations (at most twice the component count), sorted, no repeats.
    static void construct_complex_candidates(PartialOrderReductionMachine const& machine,
                                             std::vector<ComponentInformation> const& information,
                                             std::vector<CandidateStubbornSet>& candidates);

    // Every guard member has all of its strong predecessors as members.
    bool is_valid(GlobalDependencyGraph const& graph) const;
    // Whether the candidate is a stubborn set in the view's state, and how
    // many enabled rules it holds (meaningless when not covered).
    std::pair<bool, std::uint32_t> covered(DependencyGraph const& view) const;

    BitSet const& nodes() const { return nodes_; }
    BitSet& mutable_nodes() { return nodes_; }

    friend bool operator<(CandidateStubbornSet const& a, CandidateStubbornSet const& b) { return a.nodes_ < b.nodes_; }
    friend bool operator==(CandidateStubbornSet const& a, CandidateStubbornSet const& b)
    {
        return a.nodes_ == b.nodes_;
    }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& nodes_;
    }

    BitSet nodes_;
};

} // namespace Corvane::POR
