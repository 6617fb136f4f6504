// Verdicts end to end against a reference: random small scripts with random assertions of every form
// (refinement in the traces, failures and failures-divergences models; deadlock freedom, divergence
// freedom, determinism and has-trace in their models; negations; tau priority and partial order
// reduction) are loaded into a CSPM session and each assertion compiled and executed as the program
// does. Each verdict is compared with one decided independently: every process an assertion names is
// explored through the lazy road's transitions into an explicit transition system, and the assertion
// decided on those systems by plain subset constructions and searches. Every counterexample of a
// failing assertion must replay on the explored systems: a behaviour of the implementation that the
// SPEC side (or the property) does not allow.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "csp/conventions.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "expressions/process_expression.h"
#include "lts/events.h"
#include "random_checks.h"
#include "random_script.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/options.h"
#include "support/fd_reference.h"
#include "support/lts_of_system.h"
#include "support/transition_system.h"
#include "../../../libcorvane/tests/support/behaviour_replay.h"
#include "../../../libcorvane/tests/support/random_cases.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

using Testing::Check;
using Testing::CheckGenerator;
using Testing::Lts;
using Testing::RandomScript;
using Testing::SmallProcesses;
using Testing::StateSet;
using Testing::TransitionSystem;

// How many random scripts are checked, and the most states of a process explored (assertions over
// larger processes are left out): the build gives both.
// Sanitizer builds, ten to twenty times slower, check a quarter of them.
constexpr std::uint32_t verdict_scripts = Corvane::Testing::random_cases(VERDICT_SCRIPTS, VERDICT_SCRIPTS / 4);
// How many small processes that can diverge have their determinism and has-trace checked; sanitizer
// builds check a tenth of them.
constexpr std::uint32_t divergent_processes =
    Corvane::Testing::random_cases(DIVERGENT_PROCESSES, DIVERGENT_PROCESSES / 10);
// How many small processes, most of which can terminate, have their deadlock freedom checked; sanitizer
// builds check a third of them.
constexpr std::uint32_t terminating_processes =
    Corvane::Testing::random_cases(TERMINATING_PROCESSES, TERMINATING_PROCESSES / 3);
constexpr unsigned int verdict_state_limit = 400;
constexpr unsigned int root = TransitionSystem::initial_state;

// The reference's decisions over explicit systems (root `root`), with ticks leading to a final state.

// The states after the visible trace, closed under tau; empty when it is no trace of the system.
StateSet after(Lts const& lts, std::vector<unsigned int> const& trace)
{
    StateSet states = lts.tau_closure({root});
    for (unsigned int event : trace) {
        auto const afters = lts.afters(states);
        auto const found = afters.find(event);
        if (found == afters.end())
            return {};
        states = found->second;
    }
    return states;
}

StateSet initials(Lts const& lts, unsigned int state)
{
    StateSet events;
    for (auto const& [event, target] : lts.out[state])
        events.insert(event);
    return events;
}

bool can_diverge(Lts const& lts, StateSet const& states)
{
    return std::any_of(states.begin(), states.end(), [&](unsigned int state) { return lts.divergent(state); });
}

// Whether a stable state of `states` offers only events of `acceptance` (refuses all others).
bool can_refuse_outside(Lts const& lts, StateSet const& states, StateSet const& acceptance)
{
    return std::any_of(states.begin(), states.end(), [&](unsigned int state) {
        StateSet const offered = initials(lts, state);
        return Testing::stable(lts, state) &&
               std::includes(acceptance.begin(), acceptance.end(), offered.begin(), offered.end());
    });
}

// After no trace can the system both perform an event and (in a stable state) refuse it; with
// divergences, it never diverges either.
bool reference_deterministic(Lts const& lts, bool divergences)
{
    if (divergences && !Testing::reference_divergence_free(lts, root))
        return false;
    std::set<StateSet> seen;
    std::vector<StateSet> pending{lts.tau_closure({root})};
    while (!pending.empty()) {
        StateSet const states = pending.back();
        pending.pop_back();
        if (!seen.insert(states).second)
            continue;
        auto const afters = lts.afters(states);
        for (unsigned int state : states) {
            if (!Testing::stable(lts, state))
                continue;
            StateSet const offered = initials(lts, state);
            for (auto const& [event, targets] : afters)
                if (offered.count(event) == 0)
                    return false;
        }
        for (auto const& [event, targets] : afters)
            pending.push_back(targets);
    }
    return true;
}

// In the traces model: the trace is one of the system's. In the failures models: before the trace is
// complete the system never refuses its next event in a stable state (and, with divergences, never
// diverges).
bool reference_has_trace(Lts const& lts, std::vector<unsigned int> const& trace, char model)
{
    StateSet states = lts.tau_closure({root});
    for (unsigned int event : trace) {
        if (model != 'T') {
            if (model == 'D' && can_diverge(lts, states))
                return false;
            for (unsigned int state : states)
                if (Testing::stable(lts, state) && initials(lts, state).count(event) == 0)
                    return false;
        }
        auto const afters = lts.afters(states);
        auto const found = afters.find(event);
        states = found == afters.end() ? StateSet{} : found->second;
    }
    return model != 'T' || !states.empty();
}

// Tau (and tick) given priority over the events: a state that can perform either performs none of them.
Lts prioritised(Lts lts, StateSet const& events)
{
    for (auto& transitions : lts.out) {
        bool const urgent = std::any_of(transitions.begin(), transitions.end(),
                                        [](auto const& transition) { return transition.first <= 2; });
        if (urgent)
            std::erase_if(transitions, [&](auto const& transition) { return events.count(transition.first) != 0; });
    }
    return lts;
}

bool reference_verdict(Check const& check, Lts const& specification, Lts const& implementation,
                       std::vector<unsigned int> const& trace)
{
    bool holds = false;
    switch (check.kind) {
    case Check::refinement:
        holds = Testing::reference_refines(specification, root, implementation, root, check.model != 'T',
                                           check.model == 'D');
        break;
    case Check::deadlock_free:
        holds = Testing::reference_deadlock_free(implementation, root, check.model == 'D', TICK);
        break;
    case Check::divergence_free: holds = Testing::reference_divergence_free(implementation, root); break;
    case Check::deterministic: holds = reference_deterministic(implementation, check.model == 'D'); break;
    default: holds = reference_has_trace(implementation, trace, check.model);
    }
    return holds != check.negated;
}

// The visible events of a behaviour's path, clones taken back to the events they stand for.
std::vector<unsigned int> visible(Session const& session, Behaviour const& behaviour)
{
    std::vector<unsigned int> events;
    for (unsigned int event : behaviour.trace())
        if (event != TAU && event != INVALID_EVENT)
            events.push_back(session.unclone_event(event));
    return events;
}

StateSet events_of(Session const& session, BitSet const& set)
{
    StateSet events;
    for (unsigned int event : set)
        events.insert(session.unclone_event(event));
    return events;
}

// What is wrong with the counterexample of a failed assertion on the reference systems; empty when it
// replays: a behaviour of the implementation that the SPEC side or the property does not allow.
std::string replay_fault(Session const& session, Check const& check, Counterexample const& counterexample,
                         Lts const& specification, Lts const& implementation, std::vector<unsigned int> const& trace)
{
    auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample);
    auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample);
    Behaviour const* behaviour = violation ? &violation->implementation_behaviour() :
                                 property  ? &property->behaviour() :
                                             nullptr;
    if (behaviour == nullptr)
        return "a counterexample of type " + std::to_string(counterexample.type()) + " with no behaviour";
    std::vector<unsigned int> const path = visible(session, *behaviour);
    std::ostringstream where;
    where << "counterexample type " << counterexample.type() << ", behaviour type "
          << static_cast<unsigned int>(behaviour->type()) << ", visible trace";
    for (unsigned int event : path)
        where << " " << event;
    where << ": ";
    StateSet const reached = after(implementation, path);
    if (reached.empty())
        return where.str() + "no trace of the implementation";
    auto const* performs = dynamic_cast<TraceBehaviour const*>(behaviour);
    auto const* accepts = dynamic_cast<MinAcceptanceBehaviour const*>(behaviour);
    bool const diverges =
        behaviour->type() == Behaviour::Type::divergence || behaviour->type() == Behaviour::Type::loop;
    if (diverges && !can_diverge(implementation, reached))
        return where.str() + "the implementation does not diverge there";
    if (accepts && !can_refuse_outside(implementation, reached, events_of(session, accepts->min_acceptance())))
        return where.str() + "the implementation has no such acceptance there";

    if (check.kind == Check::deadlock_free || check.kind == Check::divergence_free) {
        if (counterexample.type() == 10 && !can_refuse_outside(implementation, reached, {}))
            return where.str() + "no deadlock there";
        // A process that has terminated is not deadlocked.
        if (std::find(path.begin(), path.end(), TICK) != path.end())
            return where.str() + "a trace with termination";
        if (counterexample.type() == 9 && !diverges)
            return where.str() + "a divergence counterexample without a divergence";
        return "";
    }
    if (check.kind == Check::has_trace) {
        bool const prefix = path.size() < trace.size() && std::equal(path.begin(), path.end(), trace.begin());
        if (!prefix)
            return where.str() + "no proper prefix of the trace";
        if (accepts && events_of(session, accepts->min_acceptance()).count(trace[path.size()]) != 0)
            return where.str() + "the acceptance holds the trace's next event";
        if (!accepts && !diverges)
            return where.str() + "neither a refusal nor a divergence";
        return "";
    }
    if (check.kind == Check::deterministic) {
        // In the failures-divergences model a divergence allows every refusal after it.
        if (diverges || (check.model == 'D' && can_diverge(implementation, reached)))
            return "";
        // One side performs an event after the trace that the other, a stable state, refuses.
        Behaviour const& other = violation ? violation->specification_behaviour() : *behaviour;
        auto const* other_performs = dynamic_cast<TraceBehaviour const*>(&other);
        auto const* other_accepts = dynamic_cast<MinAcceptanceBehaviour const*>(&other);
        if (visible(session, other) != path)
            return where.str() + "the two behaviours follow different traces";
        if (check.model == 'F') {
            // The performing behaviour, with its event, and the refusing one, whose acceptance lacks it.
            if (other_performs == nullptr || other_performs->event() == INVALID_EVENT || accepts == nullptr)
                return where.str() + "not a performing and a refusing behaviour";
            unsigned int const event = session.unclone_event(other_performs->event());
            if (events_of(session, accepts->min_acceptance()).count(event) != 0)
                return where.str() + "the refusing behaviour accepts the event performed";
            if (implementation.afters(reached).count(event) == 0)
                return where.str() + "the implementation cannot perform " + std::to_string(event) + " there";
            return "";
        }
        StateSet candidates;
        for (auto const* trace_behaviour : {performs, other_performs})
            if (trace_behaviour && trace_behaviour->event() != INVALID_EVENT)
                candidates.insert(session.unclone_event(trace_behaviour->event()));
        for (auto const* acceptance : {accepts, other_accepts})
            if (acceptance)
                for (unsigned int event : events_of(session, acceptance->min_acceptance()))
                    candidates.insert(event);
        auto const afters = implementation.afters(reached);
        for (auto const* acceptance : {accepts, other_accepts}) {
            if (!acceptance)
                continue;
            StateSet const accepted = events_of(session, acceptance->min_acceptance());
            if (!can_refuse_outside(implementation, reached, accepted))
                continue;
            for (unsigned int event : candidates)
                if (accepted.count(event) == 0 && afters.count(event) != 0)
                    return "";
        }
        return where.str() + "no event both performed and refused there";
    }
    // Refinement: the SPEC process has the trace and does not allow what the implementation does.
    StateSet const allowed = after(specification, path);
    if (allowed.empty())
        return where.str() + "no trace of the SPEC side";
    if (check.model == 'D' && can_diverge(specification, allowed))
        return where.str() + "the SPEC side diverges there";
    if (performs) {
        unsigned int const event = session.unclone_event(performs->event());
        if (event == INVALID_EVENT)
            return where.str() + "a trace behaviour without an event";
        if (implementation.afters(reached).count(event) == 0)
            return where.str() + "the implementation cannot perform " + std::to_string(event) + " there";
        if (specification.afters(allowed).count(event) != 0)
            return where.str() + "the SPEC side can perform " + std::to_string(event) + " there";
    } else if (accepts) {
        if (can_refuse_outside(specification, allowed, events_of(session, accepts->min_acceptance())))
            return where.str() + "the SPEC side has the same refusal";
    } else if (!diverges) {
        return where.str() + "an implementation behaviour of no refinement failure";
    }
    return "";
}

// The lazy road's transition system of a process expression.
TransitionSystem explore_lazily(CSPSession& session, std::string const& expression)
{
    auto const parsed = session.parse_process(expression).first;
    auto [context, process] = parsed->evaluate_to_process_lazily(session, nullptr);
    return Testing::explore_process(*context, process, verdict_state_limit);
}

// Tallies of the verdicts met (of the assertions without their negation), per assertion kind and
// model: [kind, model][passed].
using Tallies = std::map<std::pair<Check::Kind, char>, std::array<unsigned int, 2>>;

// Each behaviour of a counterexample replays on its own machine: its events lead along its node path,
// and its end holds (the event is possible, the acceptance is a minimal one, the loop closes).
::testing::AssertionResult behaviours_replay(Counterexample const& counterexample)
{
    if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample)) {
        if (auto result = Corvane::Testing::replays(violation->specification_behaviour()); !result)
            return result << " (the SPEC side's behaviour)";
        if (auto result = Corvane::Testing::replays(violation->implementation_behaviour()); !result)
            return result << " (the implementation's behaviour)";
    }
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample))
        return Corvane::Testing::replays(property->behaviour());
    return ::testing::AssertionSuccess();
}

// Loads a script (the definitions followed by one assertion per check, in order), explores every
// process the assertions name, then runs every assertion and compares. Returns how many assertions
// were compared.
unsigned int check_assertions(std::string const& definitions, std::vector<Check> const& checks, Tallies& tallies)
{
    std::string script = definitions;
    for (Check const& check : checks)
        script += check.text + "\n";
    SCOPED_TRACE(script);
    CSPSession session;
    try {
        session.load_string_as_file("random.csp", script);
    } catch (PreFormattedError const& e) {
        ADD_FAILURE() << "refused: " << e.text();
        return 0;
    }
    auto const [first, last] = session.assertions();
    if (last - first != static_cast<std::ptrdiff_t>(checks.size())) {
        ADD_FAILURE() << "the session holds " << last - first << " assertions";
        return 0;
    }

    // Every system before any compilation registers machines for the script's names.
    std::map<std::string, std::string> systems_text;
    std::map<std::string, Lts> systems;
    std::vector<bool> explored(checks.size(), true);
    auto const system = [&](std::string const& expression) -> Lts const* {
        if (systems.count(expression) == 0) {
            try {
                TransitionSystem const explored_system = explore_lazily(session, expression);
                systems[expression] = Testing::lts_of_system(explored_system);
                systems_text[expression] = explored_system.text();
            } catch (PreFormattedError const&) {
                return nullptr; // a process the transitions cannot show (a watchdog's)
            } catch (std::runtime_error const&) {
                return nullptr; // too large for this run
            }
        }
        return &systems.at(expression);
    };
    auto const event_set = [&](std::string const& set) {
        TransitionSystem const offers = explore_lazily(session, "[] x : " + set + " @ x -> STOP");
        std::vector<unsigned int> const events = offers.initial_events();
        return StateSet(events.begin(), events.end());
    };
    std::vector<Lts> specifications(checks.size()), implementations(checks.size());
    std::vector<std::vector<unsigned int>> traces(checks.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        Check const& check = checks[i];
        Lts const* implementation = system(check.process);
        Lts const* specification = check.kind == Check::refinement ? system(check.specification) : implementation;
        if (implementation == nullptr || specification == nullptr) {
            explored[i] = false;
            continue;
        }
        specifications[i] = *specification;
        implementations[i] = *implementation;
        if (!check.priority_set.empty()) {
            StateSet const events = event_set(check.priority_set);
            specifications[i] = prioritised(specifications[i], events);
            implementations[i] = prioritised(implementations[i], events);
        }
        for (std::string const& event : check.trace)
            traces[i].push_back(*event_set("{" + event + "}").begin());
    }

    unsigned int compared = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        Check const& check = checks[i];
        if (!explored[i])
            continue;
        SCOPED_TRACE(check.text);
        boost::intrusive_ptr<Corvane::Assertion> assertion;
        try {
            assertion = first[static_cast<std::ptrdiff_t>(i)]->compile(nullptr, nullptr);
            assertion->execute(nullptr, nullptr);
        } catch (PreFormattedError const& e) {
            ADD_FAILURE() << "error: " << e.text();
            continue;
        } catch (CompilerError const& e) {
            std::string const text = e.to_string(&session, false);
            // Partial order reduction declines machines it cannot reduce, and the compiler prioritise
            // where it cannot apply it soundly; that is no verdict.
            bool const declined = text.find("strategy\n        partial order reduce") != std::string::npos ||
                                  text.find("disallowed application of prioritise") != std::string::npos;
            if (!declined)
                ADD_FAILURE() << "compiler error: " << text;
            continue;
        } catch (std::exception const& e) {
            ADD_FAILURE() << "exception: " << e.what();
            continue;
        }
        ++compared;
        bool const expected = reference_verdict(check, specifications[i], implementations[i], traces[i]);
        ++tallies[{check.kind, check.model}][expected != check.negated];
        std::string const systems_shown =
            (check.kind == Check::refinement ? "SPEC:\n" + systems_text[check.specification] : std::string()) +
            "implementation:\n" + systems_text[check.process];
        if (assertion->passed() != expected) {
            ADD_FAILURE() << "corvane says " << (assertion->passed() ? "passed" : "failed") << ", the reference "
                          << (expected ? "passed" : "failed") << "\n"
                          << systems_shown;
            continue;
        }
        if (expected || check.negated || (check.kind == Check::has_trace && check.model == 'T'))
            continue;
        if (assertion->counterexamples().empty())
            ADD_FAILURE() << "failed without a counterexample";
        for (auto const& counterexample : assertion->counterexamples()) {
            std::string const fault =
                replay_fault(session, check, *counterexample, specifications[i], implementations[i], traces[i]);
            EXPECT_EQ(fault, "") << systems_shown;
            EXPECT_TRUE(behaviours_replay(*counterexample)) << systems_shown;
        }
    }
    return compared;
}

// One random script of the lazy-versus-strict generator with 3 to 7 random assertions.
unsigned int check_script(std::uint32_t seed, Tallies& tallies)
{
    RandomScript random(seed, RandomScript::Forms::every);
    auto const [definitions, names] = random.script();
    CheckGenerator generator(random, names);
    std::vector<Check> checks;
    unsigned int const count = 3 + random.below(5);
    for (unsigned int i = 0; i < count; ++i)
        checks.push_back(generator.check());
    SCOPED_TRACE("seed " + std::to_string(seed));
    return check_assertions(definitions, checks, tallies);
}

TEST(Verdicts, RandomAssertionsOverRandomScriptsAgreeWithTheReference)
{
    Tallies tallies{};
    unsigned int compared = 0;
    // VERDICT_SEED=n checks the script of seed n alone, to reproduce a failure.
    char const* const only = std::getenv("VERDICT_SEED");
    std::uint32_t const from = only ? static_cast<std::uint32_t>(std::stoul(only)) : 1;
    std::uint32_t const to = only ? from : verdict_scripts;
    // Starting workers costs more than these small checks: one worker, and two for every fourth script.
    for (std::uint32_t seed = from; seed <= to; ++seed) {
        EXPECT_EQ(Options::set_value("refinement.bfs.workers", seed % 4 == 0 ? "2" : "1"), "");
        compared += check_script(seed, tallies);
    }
    Options::reset_value("refinement.bfs.workers");
    if (only)
        return;
    // Most assertions are decided, and each kind gives both verdicts.
    EXPECT_GT(compared, 3 * verdict_scripts);
    char const* const kinds[] = {"refinement", "deadlock freedom", "divergence freedom", "determinism", "has trace"};
    for (unsigned int kind = 0; kind < Check::kinds; ++kind) {
        std::array<unsigned int, 2> verdicts{};
        for (auto const& [key, counts] : tallies)
            if (key.first == static_cast<Check::Kind>(kind))
                verdicts = {verdicts[0] + counts[0], verdicts[1] + counts[1]};
        EXPECT_TRUE(verdicts[0] > 0 && verdicts[1] > 0)
            << kinds[kind] << ": " << verdicts[0] << " failed, " << verdicts[1] << " passed";
    }
}

// After <>, b -> STOP is stable and refuses a, which the other branch performs although it could also go
// on with internal steps for ever: the process is not deterministic in F (nor in FD). The counterexample
// in F holds the performing behaviour (a after <>) and the refusing one (the acceptance {b}), each a
// behaviour of the process that replays on it.
TEST(Verdicts, ARefusalBesideADivergenceIsNondeterminismInTheFailuresModel)
{
    CSPSession session;
    session.load_string_as_file("refusal.csp", "channel a, b\n"
                                               "assert (a -> DIV [] DIV) |~| b -> STOP :[deterministic [F]]\n"
                                               "assert (a -> DIV [] DIV) |~| b -> STOP :[deterministic [FD]]\n");
    auto const event = [&](std::string const& name) {
        return explore_lazily(session, "[] x : {" + name + "} @ x -> STOP").initial_events().at(0);
    };
    unsigned int const a = event("a"), b = event("b");
    auto const [first, last] = session.assertions();
    ASSERT_EQ(last - first, 2);
    std::vector<boost::intrusive_ptr<Corvane::Assertion>> assertions;
    for (auto assertion = first; assertion != last; ++assertion) {
        assertions.push_back((*assertion)->compile(nullptr, nullptr));
        assertions.back()->execute(nullptr, nullptr);
        EXPECT_FALSE(assertions.back()->passed());
    }
    ASSERT_EQ(assertions[0]->counterexamples().size(), 1u);
    auto const* counterexample =
        dynamic_cast<DeterminismCounterexample const*>(assertions[0]->counterexamples()[0].get());
    ASSERT_NE(counterexample, nullptr);
    auto const* performs = dynamic_cast<TraceBehaviour const*>(&counterexample->specification_behaviour());
    auto const* refuses = dynamic_cast<MinAcceptanceBehaviour const*>(&counterexample->implementation_behaviour());
    ASSERT_TRUE(performs != nullptr && refuses != nullptr);
    EXPECT_EQ(session.unclone_event(performs->event()), a);
    EXPECT_EQ(events_of(session, refuses->min_acceptance()), StateSet{b});
    EXPECT_TRUE(visible(session, *performs).empty());
    EXPECT_TRUE(visible(session, *refuses).empty());
    EXPECT_TRUE(Corvane::Testing::replays(*performs));
    EXPECT_TRUE(Corvane::Testing::replays(*refuses));
}

// Scripts of ten small processes each (random_script.h) with the assertions that `checks_of(random, name,
// checks)` appends for each process, compared with the reference on one worker. PROCESS_SEED=n checks
// the script of seed n alone. Otherwise scripts are drawn until the assertions of `processes` processes
// are compared (the few processes that the reference's exploration finds too large are left out), or
// twice as many scripts as that takes have been drawn. Returns whether the whole run was made.
template <class ChecksOf>
bool compare_small_processes(std::uint32_t processes, unsigned int checks_per_process, SmallProcesses::Leaves leaves,
                             std::string const& more_definitions, ChecksOf const& checks_of, Tallies& tallies)
{
    constexpr unsigned int processes_per_script = 10;
    unsigned int compared = 0;
    char const* const only = std::getenv("PROCESS_SEED");
    std::uint32_t const from = only ? static_cast<std::uint32_t>(std::stoul(only)) : 1;
    std::uint32_t const to = only ? from : 2 * processes / processes_per_script;
    EXPECT_EQ(Options::set_value("refinement.bfs.workers", "1"), "");
    for (std::uint32_t seed = from; seed <= to && compared < checks_per_process * processes; ++seed) {
        SmallProcesses random(seed, leaves);
        std::string const definitions = random.script(processes_per_script) + more_definitions;
        std::vector<Check> checks;
        for (unsigned int n = 1; n <= processes_per_script; ++n)
            checks_of(random, "P" + std::to_string(n), checks);
        SCOPED_TRACE("process seed " + std::to_string(seed));
        compared += check_assertions(definitions, checks, tallies);
    }
    Options::reset_value("refinement.bfs.workers");
    if (only)
        return false;
    EXPECT_GE(compared, checks_per_process * processes);
    return true;
}

// Both verdicts of each kind of check in each model occur.
void expect_both_verdicts(Tallies& tallies, Check::Kind kind, char const* name)
{
    for (char model : {'F', 'D'}) {
        auto const& verdicts = tallies[{kind, model}];
        EXPECT_TRUE(verdicts[0] > 0 && verdicts[1] > 0) << name << " in " << (model == 'F' ? "F" : "FD") << ": "
                                                        << verdicts[0] << " failed, " << verdicts[1] << " passed";
    }
}

// Determinism and has-trace in the failures and failures-divergences models over small processes that
// can diverge (DIV, loops of internal steps made by hiding, internal choice), each assertion drawn
// plain or negated. A process is deterministic when after no trace a stable state refuses an event that
// the process can perform after the same trace (in FD, when it also never diverges); it has a trace
// when it never refuses the trace's next event in a stable state before the trace is complete (in FD,
// when it also never diverges before then).
TEST(Verdicts, DeterminismAndHasTraceOfProcessesThatCanDivergeAgreeWithTheReference)
{
    auto const checks_of = [](SmallProcesses& random, std::string const& process, std::vector<Check>& checks) {
        for (Check::Kind kind : {Check::deterministic, Check::has_trace}) {
            std::vector<std::string> const trace = random.trace();
            for (char model : {'F', 'D'}) {
                Check check;
                check.kind = kind;
                check.model = model;
                check.negated = random.below(2) == 0;
                check.process = process;
                std::string const model_text = model == 'F' ? "[F]" : "[FD]";
                check.text = std::string("assert ") + (check.negated ? "not " : "") + check.process;
                if (kind == Check::deterministic) {
                    check.text += " :[deterministic " + model_text + "]";
                } else {
                    check.trace = trace;
                    std::string text;
                    for (std::string const& event : trace)
                        text += (text.empty() ? "" : ", ") + event;
                    check.text += " :[has trace " + model_text + "]: <" + text + ">";
                }
                checks.push_back(check);
            }
        }
    };
    Tallies tallies{};
    if (!compare_small_processes(divergent_processes, 4, SmallProcesses::Leaves::diverging, "", checks_of, tallies))
        return;
    expect_both_verdicts(tallies, Check::deterministic, "determinism");
    expect_both_verdicts(tallies, Check::has_trace, "has trace");
}

// Deadlock freedom of small processes that can terminate (SKIP, sequential composition, interleaving,
// which terminates once every side has, and hiding beside choices, DIV and recursion), in F and FD, each
// assertion plain or negated and now and then with partial order reduction, beside the refinement of
// DF_TICK = SKIP |~| (|~| x : Events @ x -> DF_TICK). The reference decides both through the stable
// failures of the explored systems: a process is deadlock free when it refines DF_TICK, so it may refuse
// everything after termination but never before (in FD, never diverges before either).
TEST(Verdicts, DeadlockFreedomOfTerminatingProcessesAgreesWithTheReference)
{
    auto const checks_of = [](SmallProcesses& random, std::string const& process, std::vector<Check>& checks) {
        for (char model : {'F', 'D'}) {
            Check check;
            check.kind = Check::deadlock_free;
            check.model = model;
            check.negated = random.below(4) == 0;
            check.process = process;
            check.text = std::string("assert ") + (check.negated ? "not " : "") + process + " :[deadlock free [" +
                         (model == 'F' ? "F" : "FD") + "]]" + (random.below(3) == 0 ? " :[partial order reduce]" : "");
            checks.push_back(check);
        }
        Check refinement;
        refinement.kind = Check::refinement;
        refinement.model = random.below(2) == 0 ? 'F' : 'D';
        refinement.specification = "DF_TICK";
        refinement.process = process;
        refinement.text = "assert DF_TICK [" + std::string(refinement.model == 'F' ? "F" : "FD") + "= " + process;
        checks.push_back(refinement);
    };
    Tallies tallies{};
    if (compare_small_processes(terminating_processes, 3, SmallProcesses::Leaves::terminating,
                                "DF_TICK = SKIP |~| (|~| x : Events @ x -> DF_TICK)\n", checks_of, tallies))
        expect_both_verdicts(tallies, Check::deadlock_free, "deadlock freedom");
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
