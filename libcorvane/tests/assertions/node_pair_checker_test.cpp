/*
 * Runs the refinement checker on a single pair of states, with no search around it, and compares
 * the exact sequence of its actions with a table. Each case builds two small transition systems
 * and wraps them in machines that count calls. A stub explorer gives the checker those machines,
 * and one log object receives both successor pairs and counterexample records. Since both land in
 * one list, their relative order is tested too, while the lookup counter shows work that leaves no
 * trace in the list.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "counting_machine.h"
#include "lts/node_pair.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/progress.h"
#include "refinement/refinement_node_pair_checker.h"

namespace Corvane::Testing {
namespace {

// Only what a checker asks of its explorer: the two machines.
class MachinesOnly : public MachinePairExplorer {
public:
    MachinesOnly(NodePairHandlerFactory& factory, MachinePtr const& specification, MachinePtr const& implementation)
        : MachinePairExplorer(factory, specification, implementation)
    {}
    void run(Task*, Canceller*) override {}
    std::unique_ptr<Progress> progress() const override { return nullptr; }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return {0, 0}; }
    void initialise(Node const&, Node const&, Canceller*) override {}
    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(NodePair const&,
                                                                              std::vector<std::unique_ptr<Node>>*,
                                                                              Canceller*) const override
    {
        return nullptr;
    }
};

// Exists because the explorer's constructor takes a factory by reference. The test calls the
// checker directly and never runs the explorer, so the null handler is not used here.
class NoFactory : public MachinePairExplorer::NodePairHandlerFactory {
public:
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(MachinePairExplorer&) override
    {
        return nullptr;
    }
};

// Writes what the checker does, in order: "put s i" and "record <type>".
class Log : public MachinePairExplorer::NodePairSink, public Counterexample::Handler {
public:
    // The casts are unchecked: both nodes must be IntNode, or reading the state is undefined
    // behaviour.
    void put(Node const& specification, Node const& implementation) override
    {
        entries.push_back("put " + std::to_string(static_cast<IntNode const&>(specification).state()) + " " +
                          std::to_string(static_cast<IntNode const&>(implementation).state()));
    }
    // The record is only inspected, not moved out, so it still belongs to the caller afterwards. A
    // null record would be logged as "other", since dynamic_cast of null gives null.
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override
    {
        char const* kind = dynamic_cast<TraceCounterexample::Reconstructor*>(record.get()) != nullptr   ? "trace" :
                           dynamic_cast<FailureCounterexample::Reconstructor*>(record.get()) != nullptr ? "failure" :
                                                                                                          "other";
        entries.push_back(std::string("record ") + kind);
    }
    std::vector<std::string> entries;
};

Lts lts(unsigned int states, std::vector<Lts::Transition> transitions,
        std::vector<std::vector<std::set<unsigned int>>> acceptances, std::set<unsigned int> marked = {})
{
    Lts result;
    result.states = states;
    result.transitions = std::move(transitions);
    result.acceptances = std::move(acceptances);
    // Pads the list to one entry per state, so a case may spell out only the leading states. With
    // 3 states and {{{a}}}, states 1 and 2 get an empty list of acceptances.
    result.acceptances.resize(states);
    result.marked = std::move(marked);
    return result;
}

// The checker at the root pair (0, 0), over accessors that count their calls.
TEST(RefinementNodePairChecker, EdgeCases)
{
    struct Case {
        char const* name;
        SemanticModel::Kind model;
        Lts specification;
        Lts implementation;
        std::vector<std::string> log;
        // Expected calls of setup_for_event on the SPEC machine. In the case with a, b and c the
        // count is 2: a is found, b is not, and the checker stops before asking for c.
        unsigned int specification_lookups;
    } const cases[] = {
        {"only taus keep the SPEC node and look nothing up",
         SemanticModel::failures,
         lts(1, {{0, a, 0}}, {{{a}}}),
         lts(3, {{0, TAU, 1}, {0, TAU, 2}}, {}),
         {"put 0 1", "put 0 2"},
         0},
        {"consecutive transitions on one event cost one lookup",
         SemanticModel::traces,
         lts(2, {{0, a, 1}}, {{{a}}}),
         lts(3, {{0, a, 1}, {0, a, 2}}, {{{a}}}),
         {"put 1 1", "put 1 2"},
         1},
        {"an event the SPEC side lacks: one trace record, the failure dropped, no later successor",
         SemanticModel::failures,
         lts(2, {{0, a, 1}}, {{{a}}}),
         lts(4, {{0, a, 1}, {0, b, 2}, {0, c, 3}}, {{{b}}}),
         {"put 1 1", "record trace"},
         2},
        {"a divergent SPEC state: nothing at all",
         SemanticModel::failures_divergences,
         lts(1, {}, {{{}}}, {0}),
         lts(2, {{0, a, 1}}, {{{a}}}),
         {},
         0},
        {"a refusal is handed over after every successor",
         SemanticModel::failures,
         lts(2, {{0, a, 1}}, {{{a}}}),
         lts(3, {{0, a, 1}, {0, a, 2}}, {{{}}}),
         {"put 1 1", "put 1 2", "record failure"},
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh machines for each case, so the counters start anew and one case's lookups do not
        // add to the next one's.
        boost::intrusive_ptr<CountingMachine> specification(new CountingMachine(build(c.specification)));
        boost::intrusive_ptr<CountingMachine> implementation(new CountingMachine(build(c.implementation)));
        NoFactory factory;
        MachinesOnly explorer(factory, specification, implementation);
        Log log;
        RefinementNodePairChecker checker(explorer, SemanticModel::from_kind(c.model), nullptr, log);
        // The log serves twice: as the counterexample handler given to the constructor, and here
        // as the sink for successor pairs.
        checker.handle_node_pair(log, NodePairWithTag(IntNode(0), IntNode(0), 0));
        EXPECT_EQ(log.entries, c.log);
        // Two transitions on a give the same log whether a is looked up once or twice; only this
        // count tells them apart.
        EXPECT_EQ(specification->counts.setup_for_event.load(), c.specification_lookups);
    }
}

} // namespace
} // namespace Corvane::Testing
