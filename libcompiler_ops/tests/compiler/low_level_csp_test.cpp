// The compiler's low-level constructor over CSP processes: random terms, and
// random systems of named processes that call one another, must come out as
// machines equivalent in traces, stable failures and divergences to their
// reference: the reference interpreter's system for a term, and a plain
// exploration of the processes (no tau chains skipped, no states shared by
// name) for a system of names.

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "constructors/machine_constructor.h"
#include "constructors/standard_machine_constructor_factory.h"
#include "csp/external_choice_process.h"
#include "csp/internal_choice_process.h"
#include "csp/prefix_process.h"
#include "csp/sequential_composition_process.h"
#include "graph/process_graph.h"
#include "processes/named_process.h"
#include "support/fd_reference.h"
#include "support/lts_of_system.h"
#include "support/ops_test_session.h"
#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// Nothing is observed after a termination: every tick leads to a new state without transitions.
Lts ticks_to_final_state(Lts lts)
{
    unsigned int const final = static_cast<unsigned int>(lts.out.size());
    lts.out.emplace_back();
    for (auto& transitions : lts.out)
        for (auto& [event, target] : transitions)
            if (event == 2)
                target = final;
    return lts;
}

// The machine the low-level constructor builds for the process, and its root.
std::pair<Lts, unsigned int> low_level_machine(Compiler& compiler, ProcessPtr const& process)
{
    MachineConstructorPtr const constructor =
        StandardMachineConstructorFactory::instance().new_low_level_constructor(compiler, 0, process);
    constructor->execute();
    auto const& machine = *constructor->constructed_machine()->view_as_tabular_enumerated_machine();
    return {lts_of(machine), machine.enumerated_root_node()};
}

TEST(LowLevelCsp, RandomTermsMatchTheReferenceInterpreter)
{
    TermGenerator generator(4401);
    for (unsigned int round = 0; round < 300; ++round) {
        TermPtr const term = generator.term(3);
        OpsTestSession session;
        Compiler compiler(session, FD, nullptr, nullptr);
        auto const [built, root] = low_level_machine(compiler, to_process(*term));
        EXPECT_TRUE(fd_equivalent(lts_of_system(explore_term(term)), TransitionSystem::initial_state,
                                  ticks_to_final_state(built), root))
            << "round " << round << ": " << term->text();
    }
}

// A definition that calls a random name: through a prefix, through a visible
// prefix in a choice with a random term, or after a random term terminates.
// (A tau prefix inside an external choice would make the choice grow without
// end: Q [] tau -> N becomes Q [] (Q [] tau -> N) and so on.)
CompilableProcessPtr random_definition(TermGenerator& generator, std::vector<unsigned int> const& names)
{
    using namespace CSP;
    ProcessPtr const call = new NamedProcess(names[generator.below(names.size())]);
    ProcessPtr const term = to_process(*generator.term(2));
    FixedArray<ProcessPtr> arguments(2);
    switch (generator.below(4)) {
    case 0: return new PrefixProcess(generator.prefix_event(), call);
    case 1:
        arguments[0] = term;
        arguments[1] = new PrefixProcess(A + generator.below(3), call);
        return new ExternalChoiceProcess(arguments);
    case 2:
        arguments[0] = new PrefixProcess(A + generator.below(3), call);
        arguments[1] = term;
        return new InternalChoiceProcess(arguments);
    default: return new SequentialCompositionProcess(term, call);
    }
}

TEST(LowLevelCsp, RandomSystemsOfNamedProcessesMatchTheirPlainExploration)
{
    TermGenerator generator(4402);
    for (unsigned int round = 0; round < 500; ++round) {
        OpsTestSession session;
        Compiler compiler(session, FD, nullptr, nullptr);
        std::vector<unsigned int> names;
        for (unsigned int n = 1 + generator.below(4); n > 0; --n)
            names.push_back(session.compile_proc_name(word_name("N" + std::to_string(n))));
        for (unsigned int name : names)
            compiler.add_named_process(name, random_definition(generator, names));
        ProcessPtr const root = new NamedProcess(names[0]);
        ProcessGraph graph(compiler);
        graph.graph_process(root);
        auto const [built, built_root] = low_level_machine(compiler, root);
        EXPECT_TRUE(fd_equivalent(explore_processes(compiler, root), 0, built, built_root)) << "round " << round;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
