// The high-level forms of the processes against their own transitions: the
// high-level machine made of the formats and the leaves' machines behaves as
// the process does; and the recursive high-level transitions of the classes
// that have them.

#include <gtest/gtest.h>

#include "csp/conventions.h"
#include "csp/event_set_prefix_process.h"
#include "csp/internal_choice_process.h"
#include "csp/prefix_process.h"
#include "csp/sequential_composition_process.h"
#include "lts/high_level_machine.h"
#include "processes/machine_process.h"
#include "support/ops_test_session.h"
#include "support/high_level.h"
#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// A class that yields formats over machine leaves: 1 or 2 arguments, or 0 to 3 for the lists.
TermPtr random_operator(TermGenerator& generator, unsigned int kind)
{
    // Makes n arguments, each drawn separately from the generator. With n = 0 the list is empty,
    // which the list operators accept.
    auto const leaves = [&](unsigned int n) {
        std::vector<TermPtr> arguments(n);
        for (TermPtr& argument : arguments)
            argument = generator.machine_leaf();
        return arguments;
    };
    // The caller passes 0 to 7, and the default branch takes 7. The choices and the interleave
    // that work on lists draw a random length, while the binary operators need exactly two leaves.
    switch (kind) {
    case 0: return prefix_term(generator.prefix_event(), generator.machine_leaf());
    case 1: return set_term(Term::EventSetPrefix, generator.event_set(), generator.machine_leaf());
    case 2: return operator_term(Term::ExternalChoice, leaves(generator.list_length()));
    case 3: return operator_term(Term::InternalChoice, leaves(generator.list_length()));
    case 4: return operator_term(Term::SlidingChoice, leaves(2));
    case 5: return operator_term(Term::Interrupt, leaves(2));
    case 6: return operator_term(Term::Interleave, leaves(generator.list_length()));
    default: return operator_term(Term::SequentialComposition, leaves(2));
    }
}

TEST(HighLevelFormats, HighLevelMachinesBehaveAsTheirProcesses)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    // The kind is the seed modulo 8, and 504 = 8 x 63, so each of the eight kinds is tried 63
    // times. If a kind is added, both the modulus and the total have to change.
    for (std::uint32_t seed = 0; seed < 504; ++seed) {
        // A new generator for each seed keeps the terms independent of one another, so a failing
        // seed can be run alone.
        TermGenerator generator(seed);
        TermPtr const term = random_operator(generator, seed % 8);
        ProcessPtr const high_level = high_level_process(*term, scheduler);
        // The high-level form has to exist before it is explored on the next line, so a null
        // result ends the test here and names the term.
        ASSERT_TRUE(high_level) << term->text();
        ASSERT_TRUE(strongly_bisimilar(explore_process(high_level), explore_process(to_process(*term))))
            << "seed " << seed << ": " << term->text();
    }
}

// Holds one call of the visitor. component_events are the events the arguments perform, and are
// empty when the process acts by itself, as a prefix does. In the expected rows below, reset is
// true exactly where the successor is an argument and false where the process stays itself.
struct HighLevelTransition {
    std::vector<unsigned int> component_events;
    unsigned int event;
    ProcessPtr successor;
    bool reset;
};

std::vector<HighLevelTransition> high_level_transitions(Process const& process, std::vector<BitSet> const& alphabets)
{
    std::vector<HighLevelTransition> found;
    // The visitor receives references, so each transition is copied into found to remain valid
    // after the visit. The order of the calls is kept, because the test compares by position.
    process.visit_high_level_transitions(alphabets, [&](std::vector<unsigned int> const& component_events,
                                                        unsigned int event, ProcessPtr const& successor, bool reset) {
        found.push_back({component_events, event, successor, reset});
    });
    return found;
}

TEST(HighLevelTransitions, ClassesReportTheirRecursiveForm)
{
    ProcessPtr const p(new PrefixProcess(B, STOP));
    ProcessPtr const q(new PrefixProcess(C, STOP));
    FixedArray<ProcessPtr> pair(2);
    pair[0] = p;
    pair[1] = q;
    ProcessPtr const prefix(new PrefixProcess(A, p));
    ProcessPtr const set_prefix(new EventSetPrefixProcess(BitSet{A, C}, p));
    ProcessPtr const internal(new InternalChoiceProcess(pair));
    ProcessPtr const sequence(new SequentialCompositionProcess(p, q));
    // In the sequential composition with alphabet {TAU, TICK, A}, TAU and A leave the process as
    // it is, while the TICK of the first argument becomes a TAU that moves on to q. The C of the
    // second argument is not reported, as that argument has not started. With {B} there is no
    // TICK, so the step to q disappears and one transition remains.
    struct Case {
        char const* name;
        ProcessPtr process;
        std::vector<BitSet> alphabets;
        std::vector<HighLevelTransition> expected;
    } const cases[] = {
        {"prefix", prefix, {BitSet{B}}, {{{}, A, p, true}}},
        {"event-set prefix", set_prefix, {BitSet{B}}, {{{}, A, p, true}, {{}, C, p, true}}},
        {"internal choice", internal, {BitSet{B}, BitSet{C}}, {{{}, TAU, p, true}, {{}, TAU, q, true}}},
        {"sequential composition",
         sequence,
         {BitSet{TAU, TICK, A}, BitSet{C}},
         {{{TAU}, TAU, sequence, false}, {{TICK}, TAU, q, true}, {{A}, A, sequence, false}}},
        {"sequential composition without tick", sequence, {BitSet{B}, BitSet{C}}, {{{B}, B, sequence, false}}},
    };
    for (Case const& c : cases) {
        std::vector<HighLevelTransition> const found = high_level_transitions(*c.process, c.alphabets);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].component_events, c.expected[i].component_events) << c.name << " " << i;
            EXPECT_EQ(found[i].event, c.expected[i].event) << c.name << " " << i;
            // This compares pointers: the successor has to be the argument or the process itself,
            // and an equal copy would fail.
            EXPECT_EQ(found[i].successor, c.expected[i].successor) << c.name << " " << i;
            EXPECT_EQ(found[i].reset, c.expected[i].reset) << c.name << " " << i;
        }
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
