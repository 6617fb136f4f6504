// The enumeration of synchronised transitions, driven through a minimal
// operator whose arguments synchronise on a given set and do nothing else.

#include <gtest/gtest.h>

#include "csp/synchronisation.h"
#include "support/process_helpers.h"
#include "support/stub_operator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Gathers every transition of every argument and reports the synchronised ones.
class SynchronisingOperator : public StubOperator {
public:
    explicit SynchronisingOperator(BitSet sync) : sync_(std::move(sync)) {}

    // The enumeration's own result is returned, so a visitor's refusal reaches the caller as
    // false.
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override
    {
        // List i holds the transitions of argument i, so picking one entry from each list gives a
        // successor for every position.
        SyncVectors lists(arguments.size());
        for (unsigned long i = 0; i < arguments.size(); ++i)
            arguments[i]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
                lists[i].emplace_back(event, next);
                return true;
            });
        sort_sync_vectors(lists);
        // The pointer is made from this, so the operator must already live on the heap under
        // another owner, as it does in synchronised(). The const_cast is needed because the method
        // is const and the pointer is to a non-const operator.
        OperatorPtr const self(const_cast<SynchronisingOperator*>(this));
        return cart_product_synchronised_events(sync_, lists, arguments, visitor, self);
    }

private:
    BitSet sync_;
};

ProcessPtr synchronised(BitSet sync, std::vector<ProcessPtr> const& arguments)
{
    return new OperatorProcess(new SynchronisingOperator(std::move(sync)), array_of(arguments));
}

// The states of the arguments of an operator process's successor.
std::vector<unsigned int> argument_states(ProcessPtr const& successor)
{
    std::vector<unsigned int> states;
    // The casts here are unchecked: the successor must be an operator process, and each argument a
    // machine process whose node is an IntNode. The tests therefore pass only successors reached
    // by A, not those of a termination.
    auto const [begin, end] = static_cast<OperatorProcess const&>(*successor).arguments();
    for (ProcessPtr const* argument = begin; argument != end; ++argument)
        states.push_back(static_cast<IntNode const&>(static_cast<MachineProcess const&>(**argument).node()).state());
    return states;
}

TEST(Synchronisation, ChoicesComeInOrderOfPositionsTheLastArgumentFastest)
{
    // B is outside the synchronisation set and the operator offers nothing else, so state 3 of
    // this machine must not turn up in the results.
    ProcessPtr const two = at(literal_machine({{0, A, 1}, {0, A, 2}, {0, B, 3}}), 0);
    ProcessPtr const three = at(literal_machine({{0, A, 1}, {0, A, 2}, {0, A, 3}}), 0);
    ProcessPtr const one = at(literal_machine({{0, A, 1}}), 0);
    Transitions const found = transitions_of(*synchronised(BitSet{A}, {two, three}));
    std::vector<std::vector<unsigned int>> states;
    for (auto const& [event, successor] : found) {
        EXPECT_EQ(event, A);
        states.push_back(argument_states(successor));
    }
    // The two A-transitions of the first argument meet the three of the second, 2 * 3 = 6 pairs,
    // and the second state runs through 1, 2, 3 before the first one moves.
    EXPECT_EQ(states, (std::vector<std::vector<unsigned int>>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}));

    states.clear();
    // The middle argument has a single choice and stays in state 1, so 2 * 1 * 2 = 4 successors
    // remain and the advance must carry past it to the first position.
    for (auto const& [event, successor] : transitions_of(*synchronised(BitSet{A}, {two, one, two})))
        states.push_back(argument_states(successor));
    EXPECT_EQ(states, (std::vector<std::vector<unsigned int>>{{1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {2, 1, 2}}));
}

TEST(Synchronisation, SynchronisedTerminationsLeadToStop)
{
    ProcessPtr const twice = at(literal_machine({{0, TICK, 1}, {0, TICK, 2}}), 0);
    Transitions const found = transitions_of(*synchronised(BitSet{TICK}, {twice, twice}));
    // Each of the 2 * 2 combinations is reported, although all four lead to the same successor.
    ASSERT_EQ(found.size(), 4u);
    for (auto const& transition : found)
        EXPECT_EQ(transition, std::make_pair(TICK, STOP));
}

TEST(Synchronisation, ARefusalStopsEverything)
{
    ProcessPtr const p = at(literal_machine({{0, A, 1}, {0, A, 2}, {0, TICK, 1}, {0, TICK, 2}}), 0);
    // The first set allows eight transitions, four for each event, and the second only the four
    // terminations, so a refusal has to end the visit on the termination path too.
    for (BitSet const& sync : {BitSet{A, TICK}, BitSet{TICK}}) {
        unsigned int calls = 0;
        EXPECT_FALSE(
            synchronised(sync, {p, p})->visit_transitions(NoNamesSource(), [&](unsigned int, ProcessPtr const&) {
                ++calls;
                return false;
            }));
        EXPECT_EQ(calls, 1u);
    }
}

TEST(Synchronisation, AnEventOneArgumentCannotPerformIsRemoved)
{
    // A sorts first and is in the set, but the middle argument lacks it: 2 * 0 * 2 combinations.
    // The enumeration must skip it and still go on to B and C, which have one combination each.
    ProcessPtr const both = at(literal_machine({{0, A, 1}, {0, A, 2}, {0, B, 3}, {0, C, 1}}), 0);
    ProcessPtr const only_b = at(literal_machine({{0, B, 1}, {0, C, 2}}), 0);
    std::vector<unsigned int> events;
    for (auto const& [event, successor] : transitions_of(*synchronised(BitSet{A, B, C}, {both, only_b, both})))
        events.push_back(event);
    EXPECT_EQ(events, (std::vector<unsigned int>{B, C}));
}

TEST(Synchronisation, SortingOrdersByEventAndLeavesSortedListsAlone)
{
    ProcessPtr const x = STOP;
    // The three lists cover an empty one, a sorted one with a repeated event and an unsorted one.
    // All successors are the same object, so the order among equal events is not checked.
    SyncVectors lists(3);
    lists[1] = {{A, x}, {A, x}, {C, x}};
    lists[2] = {{C, x}, {A, x}, {B, x}, {A, x}};
    sort_sync_vectors(lists);
    auto const events = [](auto const& list) {
        std::vector<unsigned int> found;
        for (auto const& [event, successor] : list)
            found.push_back(event);
        return found;
    };
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(events(lists[1]), (std::vector<unsigned int>{A, A, C}));
    EXPECT_EQ(events(lists[2]), (std::vector<unsigned int>{A, A, B, C}));
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
