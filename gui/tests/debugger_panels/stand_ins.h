#pragma once

// Behaviours made by hand over machines of the panels' session, a stand-in counterexample whose type
// and behaviours the test chooses (node paths without any node included), and a stand-in debug context
// whose answers for revealing taus and for leaf events the test sets.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane::GUI::Testing {

// The path from the machine's root along the events (the first successor of each; 0 and tau steps
// included as the machine takes them); a null entry where no successor exists.
inline std::vector<std::unique_ptr<Node>> path_of(MachinePtr const& machine, std::vector<unsigned int> const& events)
{
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(machine->root_node());
    for (unsigned int const event : events) {
        std::unique_ptr<Node> next;
        if (path.back() != nullptr) {
            std::vector<std::unique_ptr<Node>> afters = machine->afters(*path.back(), event);
            if (!afters.empty())
                next = std::move(afters.front());
        }
        path.push_back(std::move(next));
    }
    return path;
}

// A counterexample of the given type over two behaviours, built without looking at them.
class StandInCounterexample : public SpecificationViolationCounterexample {
public:
    StandInCounterexample(Type type, std::unique_ptr<Behaviour> specification,
                          std::unique_ptr<Behaviour> implementation)
        : SpecificationViolationCounterexample(std::move(specification), std::move(implementation)), type_(type)
    {}

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<StandInCounterexample>(type_, specification_behaviour().clone(),
                                                       implementation_behaviour().clone());
    }
    Type type() const override { return type_; }

private:
    Type type_;
};

// Answers reveal_tau and leaf_events from tables keyed by (behaviour, index); divides nothing.
class StandInDebugContext : public BehaviourDebugContext {
public:
    std::vector<Behaviour const*> root_behaviours() const override { return {}; }
    bool divide_behaviour(Behaviour const&, Corvane::Task*, Canceller*) override { return true; }
    std::vector<Behaviour const*> behaviour_children(Behaviour const&) const override { return {}; }
    Behaviour const* behaviour_parent(Behaviour const&) const override { return nullptr; }
    bool was_divided(Behaviour const&) const override { return false; }

    Behaviour const* reveal_tau(Behaviour const& behaviour, unsigned int index) const override
    {
        auto const found = revealed.find({&behaviour, index});
        return found == revealed.end() ? nullptr : found->second;
    }
    std::vector<Behaviour const*> leaf_events(Behaviour const& behaviour, unsigned int index) const override
    {
        auto const found = leaves.find({&behaviour, index});
        return found == leaves.end() ? std::vector<Behaviour const*>() : found->second;
    }

    std::map<std::pair<Behaviour const*, unsigned int>, Behaviour const*> revealed;
    std::map<std::pair<Behaviour const*, unsigned int>, std::vector<Behaviour const*>> leaves;
};

} // namespace Corvane::GUI::Testing
