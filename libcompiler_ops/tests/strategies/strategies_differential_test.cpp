// Compilation against the reference interpreter across strategies: random
// systems of named, recursive processes (parallel compositions, hiding,
// renaming, sequential composition and compressions over recursive
// components) are compiled in the traces, failures and failures-divergences
// models under every combination of recursive high-level compilation, mixed
// level and leaf compression. Every compiled machine must refine and be
// refined by the reference's system in its model (the engine's refinement,
// both ways), and the engine's deadlock, divergence and refinement checks
// over compiled machines must give the reference's verdicts.
//
// The engine's checks cost a few milliseconds each whatever the machines'
// size, so the machines of one system and model are compared at once: the
// choice of fresh events e1, e2, ... leading to the compiled machines refines
// and is refined by the same choice leading to the reference's systems
// exactly when each pair is equivalent.

#include <array>
#include <sstream>

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "lts/high_level_machine.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "options/compiler_options.h"
#include "processes/high_level_transitions.h"
#include "refinement/property_assertion.h"
#include "support/engine_checks.h"
#include "support/fd_reference.h"
#include "support/lts_of_system.h"
#include "support/ops_test_session.h"
#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// A system: the definitions of the names N1, N2, ... (process-name ids 1, 2,
// ... of a fresh session) and the process to compile. A name's definition
// refers to itself only where a prefix guards it or as the second argument of
// a sequential composition, and to lower names anywhere, so the system is
// compilable and finite.
struct System {
    Definitions definitions;
    TermPtr root;
    std::string text() const
    {
        std::string text;
        for (auto const& [name, definition] : definitions)
            text += "N" + std::to_string(name) + " = " + definition->text() + "\n";
        return text + "root: " + root->text();
    }
};

class SystemGenerator {
public:
    explicit SystemGenerator(std::uint32_t seed) : random_(seed) {}

    std::unique_ptr<System> system()
    {
        auto system = std::make_unique<System>();
        unsigned int const names = 1 + random_.below(3);
        for (unsigned int name = 1; name <= names; ++name)
            system->definitions[name] = definition(*system, name, 3, false);
        system->root = over_lower(*system, names + 1, 2);
        return system;
    }

private:
    // A term of the name's definition; with `guarded`, the name itself may appear.
    TermPtr definition(System& system, unsigned int name, unsigned int depth, bool guarded)
    {
        if (guarded && random_.below(3) == 0)
            return name_term(name, system.definitions);
        if (depth == 0)
            return random_.below(2) == 0 ? stop_term() : skip();
        switch (random_.below(6)) {
        case 0:
        case 1: return prefix_term(random_.prefix_event(), definition(system, name, depth - 1, true));
        case 2:
            return operator_term(Term::ExternalChoice, {definition(system, name, depth - 1, guarded),
                                                        definition(system, name, depth - 1, guarded)});
        case 3:
            return operator_term(Term::InternalChoice, {definition(system, name, depth - 1, guarded),
                                                        definition(system, name, depth - 1, guarded)});
        case 4:
            // The second argument starts only after the first terminated: X = P ; X is a static recursion.
            return operator_term(Term::SequentialComposition,
                                 {over_lower(system, name, depth - 1), definition(system, name, depth - 1, true)});
        default: return over_lower(system, name, depth - 1);
        }
    }

    // A term over the names below `name` only.
    TermPtr over_lower(System& system, unsigned int name, unsigned int depth)
    {
        if (depth == 0 || random_.below(4) == 0) {
            if (name > 1 && random_.below(3) != 0)
                return name_term(1 + random_.below(name - 1), system.definitions);
            return random_.below(2) == 0 ? prefix_term(random_.prefix_event(), skip()) : skip();
        }
        auto const sub = [&] { return over_lower(system, name, depth - 1); };
        switch (random_.below(7)) {
        case 0: {
            auto term = std::make_shared<Term>();
            term->kind = Term::GeneralisedParallel;
            term->events = random_.event_set();
            term->arguments = {sub(), sub()};
            return term;
        }
        case 1: return set_term(Term::Hide, random_.event_set(), sub());
        case 2: {
            auto term = std::make_shared<Term>();
            term->kind = Term::Rename;
            term->pairs = random_.event_pairs();
            term->arguments = {sub()};
            return term;
        }
        case 3: return operator_term(Term::SequentialComposition, {sub(), sub()});
        case 4: return compressed_term(random_.below(2) == 0 ? Normalise() : StrongBisimulate(), sub());
        case 5: return operator_term(Term::Interleave, {sub(), sub()});
        default: return prefix_term(random_.prefix_event(), sub());
        }
    }

    static TermPtr skip() { return prefix_term(2, stop_term()); }

    TermGenerator random_;
};

// How many systems are compared, and how many pairs of systems checked: the
// build gives both (a few in the usual run, 300 and 100 in the long one).
constexpr unsigned int system_count = SYSTEM_COUNT;
constexpr unsigned int verdict_pairs = VERDICT_PAIRS;

// The first fresh event of choice_of, above every event of the systems.
constexpr unsigned int first_choice_event = 100;

// The machine that chooses machine i by the event first_choice_event + i and
// then behaves as that machine: a high-level machine whose root format offers
// the choice and whose format i + 1 runs component i alone.
MachinePtr choice_of(std::vector<MachinePtr> const& machines)
{
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(machines.size() + 1);
    for (unsigned int i = 0; i < machines.size(); ++i) {
        HighLevelMachine::UnCompiledRule rule;
        rule.event = first_choice_event + i;
        rule.target_format = i + 1;
        (*formats)[0].rules.push_back(rule);
        make_identity_format(*formats, i + 1, machines[i]->alphabet(true), i);
    }
    boost::intrusive_ptr<HighLevelMachine> const choice(new HighLevelMachine(machines, formats, 0));
    choice->compile(nullptr, nullptr);
    return choice;
}

Corvane::SemanticModel const& engine_model(SemanticModel model)
{
    return semantic_model_for_model(model);
}

template <class Check, class... Arguments>
bool property_holds(SemanticModel model, MachinePtr const& machine, Arguments... arguments)
{
    boost::intrusive_ptr<Check> const assertion(new Check(engine_model(model), machine, nullptr, arguments...));
    assertion->execute(nullptr, nullptr);
    return assertion->passed();
}

// The strategy options of one compilation.
struct Strategy {
    bool recursive_high_level;
    bool mixed_level;
    char const* leaf_compression;
    std::string text() const
    {
        return std::string("recursive high level ") + (recursive_high_level ? "on" : "off") + ", mixed level " +
               (mixed_level ? "allowed" : "not allowed") + ", leaf compression " + leaf_compression;
    }
};

std::vector<Strategy> all_strategies()
{
    std::vector<Strategy> strategies;
    for (bool recursive : {true, false})
        for (bool mixed : {true, false})
            for (char const* leaf : {"none", "sbisim", "normal"})
                strategies.push_back({recursive, mixed, leaf});
    return strategies;
}

// Compiles the system's root and every name, in a session of its own, under
// the strategy; a compiler error fails the test with its text.
std::vector<MachinePtr> compile(System const& system, SemanticModel model, Strategy const& strategy)
{
    EXPECT_EQ(Options::set_value("compiler.recursive_high_level", strategy.recursive_high_level ? "on" : "off"), "");
    EXPECT_EQ(Options::set_value("compiler.leaf_compression", strategy.leaf_compression), "");
    OpsTestSession session;
    Compiler compiler(session, model, nullptr, nullptr);
    compiler.set_mixed_level_allowed(strategy.mixed_level);
    for (auto const& [name, definition] : system.definitions) {
        EXPECT_EQ(session.compile_proc_name(word_name("N" + std::to_string(name))), name);
        compiler.add_named_process(name, static_cast<CompilableProcess*>(to_process(*definition).get()));
    }
    std::vector<ProcessPtr> processes{to_process(*system.root)};
    for (auto const& [name, definition] : system.definitions)
        processes.push_back(new NamedProcess(name));
    for (ProcessPtr const& process : processes)
        compiler.add_process_to_compile(process);
    try {
        compiler.run();
    } catch (CompilerError const& error) {
        ADD_FAILURE() << strategy.text() << ", model " << int(model) << ":\n"
                      << system.text() << "\n"
                      << error.to_string(&session, false);
        return {};
    }
    std::vector<MachinePtr> machines;
    for (ProcessPtr const& process : processes)
        machines.push_back(compiler.machine_for_process(process));
    return machines;
}

// The reference systems of the root and of every name; empty when one is too large.
std::vector<TransitionSystem> reference_systems(System const& system)
{
    std::vector<TransitionSystem> systems;
    try {
        systems.push_back(explore_term(system.root, 400));
        for (auto const& [name, definition] : system.definitions)
            systems.push_back(explore_term(name_term(name, system.definitions), 400));
    } catch (std::runtime_error const&) {
        systems.clear();
    }
    return systems;
}

class StrategiesDifferential : public ::testing::Test {
protected:
    void TearDown() override
    {
        Options::reset_value("compiler.recursive_high_level");
        Options::reset_value("compiler.leaf_compression");
    }
};

TEST_F(StrategiesDifferential, EveryStrategyCompilesRandomSystemsEquivalentlyToTheReference)
{
    std::vector<Strategy> const strategies = all_strategies();
    unsigned int compared = 0, skipped = 0;
    for (std::uint32_t seed = 0; compared < system_count; ++seed) {
        std::unique_ptr<System> const system = SystemGenerator(seed).system();
        std::vector<TransitionSystem> const expected = reference_systems(*system);
        if (expected.empty()) {
            ++skipped;
            continue;
        }
        std::vector<MachinePtr> reference_machines;
        for (TransitionSystem const& reference : expected)
            reference_machines.push_back(machine_of(reference));
        for (SemanticModel model : {T, F, FD}) {
            // Machine k * n + i is process i of strategy k, n the processes per compilation.
            std::vector<MachinePtr> compiled, references;
            for (Strategy const& strategy : strategies) {
                std::vector<MachinePtr> const machines = compile(*system, model, strategy);
                ASSERT_EQ(machines.size(), expected.size()) << "seed " << seed;
                for (std::size_t i = 0; i < machines.size(); ++i) {
                    ASSERT_TRUE(machines[i]) << "seed " << seed;
                    compiled.push_back(machines[i]);
                    references.push_back(reference_machines[i]);
                }
            }
            MachinePtr const compiled_choice = choice_of(compiled), reference_choice = choice_of(references);
            bool const equivalent =
                refines(model, reference_choice, compiled_choice) && refines(model, compiled_choice, reference_choice);
            if (equivalent)
                continue;
            // Find the first machine that differs, for the message.
            for (std::size_t k = 0; k < compiled.size(); ++k) {
                if (refines(model, references[k], compiled[k]) && refines(model, compiled[k], references[k]))
                    continue;
                FAIL() << "seed " << seed << ", model " << int(model) << ", " << strategies[k / expected.size()].text()
                       << ", process " << k % expected.size() << ":\n"
                       << system->text() << "\nreference:\n"
                       << expected[k % expected.size()].text();
            }
            FAIL() << "seed " << seed << ", model " << int(model) << ": the choices differ, each machine agrees";
        }
        ++compared;
    }
    EXPECT_LT(skipped, compared);
}

TEST_F(StrategiesDifferential, EngineChecksOverCompiledMachinesGiveTheReferenceVerdicts)
{
    std::vector<Strategy> const strategies = all_strategies();
    unsigned int compared = 0;
    std::array<unsigned int, 2> deadlock_verdicts{}, divergence_verdicts{}, refinement_verdicts{};
    for (std::uint32_t seed = 100000; compared < verdict_pairs; seed += 2) {
        std::unique_ptr<System> const implementation = SystemGenerator(seed).system();
        std::unique_ptr<System> const specification = SystemGenerator(seed + 1).system();
        std::vector<TransitionSystem> const implementation_reference = reference_systems(*implementation);
        std::vector<TransitionSystem> const specification_reference = reference_systems(*specification);
        if (implementation_reference.empty() || specification_reference.empty())
            continue;
        Lts const impl = lts_of_system(implementation_reference[0]);
        Lts const spec = lts_of_system(specification_reference[0]);
        Strategy const& strategy = strategies[compared % strategies.size()];
        for (SemanticModel model : {T, F, FD}) {
            std::vector<MachinePtr> const impl_machines = compile(*implementation, model, strategy);
            std::vector<MachinePtr> const spec_machines = compile(*specification, model, strategy);
            ASSERT_FALSE(impl_machines.empty() || spec_machines.empty()) << "seed " << seed;
            std::string const where = "seed " + std::to_string(seed) + ", model " + std::to_string(model) + ", " +
                                      strategy.text() + ":\n" + implementation->text() + "\nspecification:\n" +
                                      specification->text();
            bool const refinement = reference_refines(spec, TransitionSystem::initial_state, impl,
                                                      TransitionSystem::initial_state, model != T, model == FD);
            EXPECT_EQ(refines(model, spec_machines[0], impl_machines[0]), refinement) << where;
            ++refinement_verdicts[refinement];
            if (model == T)
                continue;
            // Tick (2) ends the process: the state it leads to is no deadlock.
            bool const deadlock_free = reference_deadlock_free(impl, TransitionSystem::initial_state, model == FD, 2);
            EXPECT_EQ(property_holds<DeadlockFreeAssertion>(model, impl_machines[0], 2u), deadlock_free) << where;
            ++deadlock_verdicts[deadlock_free];
            if (model != FD)
                continue;
            bool const divergence_free = reference_divergence_free(impl, TransitionSystem::initial_state);
            EXPECT_EQ(property_holds<DivergenceFreeAssertion>(model, impl_machines[0]), divergence_free) << where;
            ++divergence_verdicts[divergence_free];
        }
        ++compared;
    }
    // Both verdicts of each check occur.
    for (auto const& verdicts : {deadlock_verdicts, divergence_verdicts, refinement_verdicts})
        EXPECT_TRUE(verdicts[0] > 0 && verdicts[1] > 0) << verdicts[0] << " " << verdicts[1];
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
