#pragma once

// The operator behind the prioritise compressions: it wraps its machine in a
// PrioritiseMachine, in level form or in pair form. Nothing is explored.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lts/bit_set.h"
#include "lts/operators/operator.h"

namespace Corvane {

// One application on the calling thread; see Operator. The result is the
// prioritised machine itself, not wrapped again.
class Prioritise : public Operator {
public:
    // Makes prioritisations with fixed levels or pairs; holds no other state.
    class Factory : public Operator::Factory {
    public:
        explicit Factory(std::vector<BitSet> const& levels);
        explicit Factory(std::vector<std::pair<unsigned int, unsigned int>> const& pairs);
        std::unique_ptr<Operator> create_operator(SemanticModel const& model,
                                                  boost::intrusive_ptr<Machine> const& machine,
                                                  Node const& root) override;

    private:
        std::vector<BitSet> levels_;
        std::vector<std::pair<unsigned int, unsigned int>> pairs_;
    };

    // Level form: the first level with an enabled event wins.
    Prioritise(std::vector<BitSet> const& levels, SemanticModel const& model,
               boost::intrusive_ptr<Machine> const& machine, Node const& root);
    // Pair form: (a, b) blocks b wherever a is enabled.
    Prioritise(std::vector<std::pair<unsigned int, unsigned int>> const& pairs, SemanticModel const& model,
               boost::intrusive_ptr<Machine> const& machine, Node const& root);
    ~Prioritise() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::string operator_verb() const override { return "Prioritising"; }
    bool should_create_altered_machine() const override { return false; }

private:
    std::vector<BitSet> levels_;
    std::vector<std::pair<unsigned int, unsigned int>> pairs_;
};

} // namespace Corvane
