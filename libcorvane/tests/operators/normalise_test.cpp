#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/normalise.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// Walks the normal form against a reference subset construction from the
// roots: at each pair the normal-form state must offer the events, the
// acceptances and the divergence of the reference set, and their successors
// are paired again. In failures-divergences a divergent set is one state
// with nothing to offer.
void expect_normal_form_matches(PlainMachine const& input, EnumeratedMachine const& normal, unsigned int states,
                                SemanticModel const& model)
{
    bool const divergences = model.kind() == SemanticModel::Kind::failures_divergences;
    bool const acceptances = model.kind() != SemanticModel::Kind::traces;
    EXPECT_EQ(normal.has_divergence_markings(), divergences && normal.has_divergence_markings());
    for (unsigned int n = 0; n < states; ++n) {
        auto const initials = normal.enumerated_initials(n);
        EXPECT_FALSE(initials.member(TAU));
        for (unsigned int event : initials)
            EXPECT_EQ(normal.enumerated_afters(n, event).size(), 1u) << "state " << n << " event " << event;
    }
    std::set<std::pair<unsigned int, std::vector<unsigned int>>> seen;
    std::vector<std::pair<unsigned int, std::vector<unsigned int>>> pending{
        {normal.enumerated_root_node(), tau_closure(input, {input.root})}};
    while (!pending.empty()) {
        auto [n, set] = pending.back();
        pending.pop_back();
        if (!seen.insert({n, set}).second)
            continue;
        std::set<BitSet> normal_acceptances;
        for (auto const& acceptance : normal.enumerated_minimal_acceptances(n))
            normal_acceptances.insert(*acceptance);
        if (divergences && set_divergent(input, set)) {
            EXPECT_TRUE(normal.enumerated_is_explicitly_divergent(n));
            EXPECT_TRUE(normal.enumerated_initials(n).empty());
            EXPECT_TRUE(normal_acceptances.empty());
            continue;
        }
        EXPECT_FALSE(divergences && normal.enumerated_is_explicitly_divergent(n));
        auto const afters = set_afters(input, set);
        std::set<unsigned int> events;
        for (auto const& [event, targets] : afters)
            events.insert(event);
        auto const initials = normal.enumerated_initials(n);
        EXPECT_EQ(std::set<unsigned int>(initials.begin(), initials.end()), events);
        if (acceptances) {
            EXPECT_EQ(normal_acceptances, set_acceptances(input, set));
        }
        for (auto const& [event, targets] : afters)
            for (unsigned int target : normal.enumerated_afters(n, event))
                pending.emplace_back(target, targets);
    }
}

TEST(Normalise, MatchesSubsetConstructionOnRandomMachinesInEveryModel)
{
    std::mt19937 random(103);
    for (int round = 0; round < 500; ++round) {
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 30),
                                1 + static_cast<unsigned int>(random() % 4), 3};
        MachinePtr input = round % 2 == 0 ? MachinePtr(random_labelled_machine(random, shape)) :
                                            MachinePtr(random_plain_machine(random, shape));
        PlainMachine const reference = plain(*input->view_as_enumerated_machine(), shape.states);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
            SemanticModel const& model = SemanticModel::from_kind(kind);
            Normalise normalise(model, input, IntNode(0));
            MachinePtr normal = normalise.apply(false, false, nullptr);
            ASSERT_NE(normal, nullptr);
            auto* table = normal->view_as_tabular_enumerated_machine();
            ASSERT_NE(table, nullptr);
            expect_normal_form_matches(reference, *table, table->state_count(), model);
            if (kind != SemanticModel::Kind::failures_divergences) {
                EXPECT_FALSE(table->has_divergence_markings());
            }
        }
    }
}

// A divergent root closure is one divergent state with nothing else.
TEST(Normalise, DivergentRootGivesOneDivergentState)
{
    auto input = finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}});
    Normalise normalise(FailuresDivergencesModel::instance(), input, IntNode(0));
    MachinePtr normal = normalise.apply(false, false, nullptr);
    ASSERT_NE(normal, nullptr);
    auto* table = normal->view_as_tabular_enumerated_machine();
    ASSERT_EQ(table->state_count(), 1u);
    EXPECT_EQ(table->transition_count(), 0u);
    EXPECT_TRUE(table->enumerated_is_explicitly_divergent(0));
    EXPECT_TRUE(table->enumerated_minimal_acceptances(0).empty());
    // Traces and failures ignore divergence.
    for (SemanticModel const* model : {static_cast<SemanticModel const*>(&TracesModel::instance()),
                                       static_cast<SemanticModel const*>(&FailuresModel::instance())}) {
        MachinePtr other = Normalise(*model, input, IntNode(0)).apply(false, false, nullptr);
        auto* t = other->view_as_tabular_enumerated_machine();
        EXPECT_EQ(t->state_count(), 2u);
        EXPECT_FALSE(t->has_divergence_markings());
    }
}

// The normal form's node map: each state to the input states its set holds;
// the shared divergent state to the divergent input states that lead to it,
// and, as the root, to the whole root closure.
TEST(Normalise, NodeMapRelatesStatesToTheirSets)
{
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> machine;
        std::vector<std::vector<unsigned int>> related; // by normal-form state
    };
    Case const cases[] = {
        {"divergent target", finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 2}, {0, b, 3}}), {{0}, {1, 2}, {3}}},
        {"divergent root", finalised({{0, TAU, 1}, {1, TAU, 0}, {1, a, 2}}), {{0, 1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Normalise normalise(FailuresDivergencesModel::instance(), c.machine, IntNode(0));
        MachinePtr result = normalise.apply(true, true, nullptr);
        ASSERT_NE(result, nullptr);
        auto const& node_map =
            dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*normalise.computed_node_relation());
        auto* table = result->view_as_tabular_enumerated_machine();
        ASSERT_EQ(table->state_count(), c.related.size());
        std::vector<std::vector<unsigned int>> related;
        for (unsigned int n = 0; n < table->state_count(); ++n) {
            auto list = node_map.enumerated_all_related_to(n);
            related.emplace_back(list.begin(), list.end());
            std::sort(related.back().begin(), related.back().end());
        }
        std::sort(related.begin(), related.end());
        EXPECT_EQ(related, c.related);
    }
}

// A chain of 2500 states: status lines every 1000 sets, then the size of the
// pre-normal form; the bisimulation is a child task without a machine name.
TEST(Normalise, ReportsProgressAndBisimulatesAsAChildTask)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> chain(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < 2500; ++s)
        chain->create_node();
    for (unsigned int s = 0; s + 1 < 2500; ++s)
        chain->add_transition(s, a + s % 2, s + 1);
    chain->finalise();
    RecordedTasks tasks;
    Normalise normalise(TracesModel::instance(), chain, IntNode(0));
    normalise.set_machine_name("P");
    ASSERT_NE(normalise.apply(false, false, nullptr), nullptr);
    auto records = tasks.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Normalising P");
    EXPECT_EQ(records[0].status_lines,
              (std::vector<std::string>{"Constructed 0 states", "Constructed 1000 states", "Constructed 2000 states",
                                        "Normalised to 2500 states"}));
    EXPECT_EQ(records[1].name, "Strongly bisimulating ");
    EXPECT_EQ(records[1].parent, "Normalising P");
}

TEST(Normalise, CancelledRunReturnsNull)
{
    Canceller canceller;
    canceller.cancel();
    Normalise normalise(TracesModel::instance(), finalised({{0, a, 1}}), IntNode(0));
    EXPECT_EQ(normalise.apply(false, false, &canceller), nullptr);
}

// The subset construction as the operator promises it, written plainly: sets
// numbered in depth-first order (last found, first taken; successors by
// event), the shared divergent state made on first use, and each state
// related to its set's members (the divergent state to the divergent members
// of the sets that lead to it).
struct PreNormalForm {
    unsigned int root = 0;
    std::vector<std::set<std::pair<unsigned int, unsigned int>>> transitions;
    std::vector<std::vector<BitSet>> acceptances; // in the order minimisation leaves them
    std::vector<bool> divergent;
    std::vector<std::vector<unsigned int>> related;
};

// Empty when the construction would have more than the given number of sets.
std::optional<PreNormalForm> reference_pre_normal_form(PlainMachine const& input, SemanticModel const& model,
                                                       std::size_t most_sets)
{
    bool const divergences = model.kind() == SemanticModel::Kind::failures_divergences;
    bool const acceptances = model.kind() != SemanticModel::Kind::traces;
    PreNormalForm result;
    std::map<std::vector<unsigned int>, unsigned int> numbers;
    std::vector<std::pair<std::vector<unsigned int>, unsigned int>> stack;
    std::set<unsigned int> divergent_related;
    std::optional<unsigned int> divergent_state;
    auto const new_state = [&]() {
        result.transitions.emplace_back();
        result.acceptances.emplace_back();
        result.divergent.push_back(false);
        result.related.emplace_back();
        return static_cast<unsigned int>(result.transitions.size() - 1);
    };
    auto const the_divergent_state = [&]() {
        if (!divergent_state) {
            divergent_state = new_state();
            result.divergent[*divergent_state] = true;
        }
        return *divergent_state;
    };
    auto const state_of = [&](std::vector<unsigned int> const& set) {
        auto [place, added] = numbers.emplace(set, 0);
        if (added) {
            place->second = new_state();
            if (acceptances) {
                std::set<BitSet> distinct;
                for (unsigned int s : set)
                    distinct.insert(input.acceptances[s].begin(), input.acceptances[s].end());
                std::vector<unsigned int> members(set);
                result.acceptances[place->second] = [&] {
                    std::vector<BitSet> minimal;
                    for (BitSet const& x : distinct)
                        if (std::none_of(distinct.begin(), distinct.end(),
                                         [&](BitSet const& y) { return y.subseteq(x) && !(y == x); }))
                            minimal.push_back(x);
                    return minimal;
                }();
            }
            stack.emplace_back(set, place->second);
        }
        return place->second;
    };
    std::vector<unsigned int> const root = tau_closure(input, {input.root});
    if (divergences && set_divergent(input, root)) {
        result.root = the_divergent_state();
        result.related[result.root] = root;
        return result;
    }
    result.root = state_of(root);
    while (!stack.empty()) {
        if (numbers.size() > most_sets)
            return std::nullopt;
        auto [set, state] = stack.back();
        stack.pop_back();
        result.related[state] = set;
        for (auto const& [event, targets] : set_afters(input, set)) {
            unsigned int target;
            if (divergences && set_divergent(input, targets)) {
                target = the_divergent_state();
                for (unsigned int s : targets)
                    if (input.divergent[s] && divergent_related.insert(s).second)
                        result.related[target].push_back(s);
            } else {
                target = state_of(targets);
            }
            result.transitions[state].emplace(event, target);
        }
    }
    return result;
}

// The normalisation's result and node map are the reference's, state by state.
void expect_reference_pre_normal_form(PreNormalise& normalise, MachinePtr const& result,
                                      PreNormalForm const& reference, SemanticModel::Kind kind)
{
    ASSERT_NE(result, nullptr);
    auto* table = result->view_as_tabular_enumerated_machine();
    ASSERT_EQ(table->state_count(), reference.transitions.size());
    EXPECT_EQ(table->enumerated_root_node(), reference.root);
    auto const& node_map = dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*normalise.computed_node_relation());
    for (unsigned int n = 0; n < table->state_count(); ++n) {
        std::set<std::pair<unsigned int, unsigned int>> transitions;
        for (unsigned int i = table->state_offsets()[n]; i < table->state_offsets()[n + 1]; ++i)
            transitions.emplace(table->transitions()[i].event, table->transitions()[i].target);
        ASSERT_EQ(transitions, reference.transitions[n]) << "state " << n;
        if (kind != SemanticModel::Kind::traces) {
            std::vector<BitSet> acceptances;
            for (auto const& set : table->enumerated_minimal_acceptances(n))
                acceptances.push_back(*set);
            EXPECT_EQ(acceptances, reference.acceptances[n]) << "state " << n;
        }
        EXPECT_EQ(table->enumerated_is_explicitly_divergent(n), reference.divergent[n]) << "state " << n;
        std::vector<unsigned int> related;
        if (n < node_map.derived_count())
            related.assign(node_map.enumerated_all_related_to(n).begin(), node_map.enumerated_all_related_to(n).end());
        ASSERT_EQ(related, reference.related[n]) << "state " << n;
    }
}

// Machines of a few thousand states whose subset constructions have hundreds
// to thousands of sets, so that helpers expand sets beside the thread that
// numbers them: with one worker and with four, the construction is the
// reference's, state for state, with the same node map and status lines.
TEST(Normalise, PreNormalFormIsTheDepthFirstSubsetConstructionWithAnyWorkerCount)
{
    std::mt19937 random(3103);
    int tried = 0;
    for (int round = 0; round < 6 && tried < 100; ++tried) {
        unsigned int const states = 300 + static_cast<unsigned int>(random() % 1500);
        MachinePtr input = local_random_machine(random, states, round % 2 == 0);
        PlainMachine const reference_input = plain(*input->view_as_enumerated_machine(), states);
        std::vector<PreNormalForm> expected;
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences})
            if (auto form = reference_pre_normal_form(reference_input, SemanticModel::from_kind(kind), 2500))
                expected.push_back(std::move(*form));
        // Constructions of a few sets have nothing to share out; large ones are too slow here.
        if (expected.size() < 3 || expected[0].transitions.size() < 300)
            continue;
        ++round;
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SemanticModel const& model = SemanticModel::from_kind(kind);
            PreNormalForm const& reference = expected[static_cast<std::size_t>(kind)];
            std::vector<std::string> first_lines;
            for (unsigned int workers : {1u, 4u}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)) +
                             ", " + std::to_string(workers) + " workers, " +
                             std::to_string(reference.transitions.size()) + " sets");
                WorkerCount const setting(workers);
                RecordedTasks tasks;
                PreNormalise normalise(model, input, IntNode(0));
                MachinePtr result = normalise.apply(true, true, nullptr);
                expect_reference_pre_normal_form(normalise, result, reference, kind);
                auto const lines = tasks.records().at(0).status_lines;
                if (workers == 1)
                    first_lines = lines;
                else
                    EXPECT_EQ(lines, first_lines);
            }
        }
    }
    EXPECT_LT(tried, 100);
}

// An input of 600,000 states whose small closures gather states from all
// over it (far more than 64 x 4,096 states apart, so that their marks lie
// under several words at every level): the sets, each read off the marks in
// order, are the reference's in every model, with one worker and with four
// (whose labels are read in four chunks).
TEST(Normalise, SmallClosuresSpreadOverALargeInputAreTheReferences)
{
    constexpr unsigned int states = 600000;
    constexpr unsigned int hubs = 300;
    std::mt19937 random(6011);
    auto const far = [&] { return hubs + static_cast<unsigned int>(random() % (states - hubs)); };
    boost::intrusive_ptr<MutableEnumeratedMachine> input(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        input->create_node();
    // Each hub leads on a to the next and to far states, on a + 1 to one
    // far state; far states move by tau to one or two others, a tree of a
    // few states on the whole.
    for (unsigned int s = 0; s < hubs; ++s) {
        input->add_transition(s, a, (s + 1) % hubs);
        for (int k = 0; k < 3; ++k)
            input->add_transition(s, a, far());
        input->add_transition(s, a + 1, far());
    }
    for (unsigned int s = hubs; s < states; ++s) {
        bool const stable = random() % 4 == 0;
        if (!stable)
            input->add_transition(s, TAU, far());
        if (random() % 8 == 0)
            input->add_transition(s, TAU, far());
        // Each stable far state back to the root, on one of three events:
        // its acceptance, unlike its neighbours'.
        else if (stable)
            input->add_transition(s, a + 2 + static_cast<unsigned int>(random() % 3), 0);
    }
    input->finalise();
    PlainMachine const reference_input = plain(*input, states);
    // In the failures models the labels are read in a chunk per worker, so
    // that with four workers each set's acceptances and divergence come from
    // several chunks.
    for (auto kind :
         {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
        SCOPED_TRACE("model " + std::to_string(static_cast<int>(kind)));
        SemanticModel const& model = SemanticModel::from_kind(kind);
        auto const reference = reference_pre_normal_form(reference_input, model, 5000);
        ASSERT_TRUE(reference.has_value());
        ASSERT_GT(reference->transitions.size(), std::size_t{hubs});
        std::size_t widest = 0;
        for (auto const& set : reference->related)
            if (!set.empty())
                widest = std::max<std::size_t>(widest, set.back() - set.front());
        ASSERT_GT(widest, std::size_t{2 * 64 * 4096});
        for (unsigned int workers : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            WorkerCount const setting(workers);
            PreNormalise normalise(model, input, IntNode(0));
            MachinePtr result = normalise.apply(true, true, nullptr);
            expect_reference_pre_normal_form(normalise, result, *reference, kind);
        }
    }
}

// An input of 80,000 states, its labels read in four chunks with four
// workers: a ring on a, each state stable with a loop on one more event, which
// comes from a window that moves on with each chunk, so that every chunk meets
// sets met before and sets of its own, each first met at a place other than
// its number. Each state's acceptance is the reference's in both failures models.
TEST(Normalise, AcceptancesFirstMetInLaterChunksAreTheReferences)
{
    constexpr unsigned int states = 80000;
    constexpr unsigned int chunk = states / 4;
    boost::intrusive_ptr<MutableEnumeratedMachine> input(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        input->create_node();
    for (unsigned int s = 0; s < states; ++s) {
        input->add_transition(s, a, (s + 1) % states);
        input->add_transition(s, b + s % 7 + 3 * (s / chunk), s);
    }
    input->finalise();
    PlainMachine const reference_input = plain(*input, states);
    for (auto kind : {SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
        SCOPED_TRACE("model " + std::to_string(static_cast<int>(kind)));
        SemanticModel const& model = SemanticModel::from_kind(kind);
        auto const reference = reference_pre_normal_form(reference_input, model, states);
        ASSERT_TRUE(reference.has_value());
        WorkerCount const setting(4);
        PreNormalise normalise(model, input, IntNode(0));
        MachinePtr result = normalise.apply(true, true, nullptr);
        expect_reference_pre_normal_form(normalise, result, *reference, kind);
    }
}

// Lowers the number of states from which a closure is searched by a team, for one test.
class SmallestTeamClosure {
public:
    explicit SmallestTeamClosure(std::size_t states) : saved_(std::exchange(smallest_team_closure(), states)) {}
    ~SmallestTeamClosure() { smallest_team_closure() = saved_; }
    SmallestTeamClosure(SmallestTeamClosure const&) = delete;
    SmallestTeamClosure& operator=(SmallestTeamClosure const&) = delete;

private:
    std::size_t const saved_;
};

// An input without tau transitions, whose sets are their seeds: the root
// leads on a to 300 states (closures swept from their seeds) and on b
// to one (closures searched), and a moves each state to the next, b keeps
// it. In every model, with one worker and with four, teams allowed from every
// closure, the construction is the reference's, state for state.
TEST(Normalise, InputWithoutTauHasItsSeedsAsClosures)
{
    constexpr unsigned int states = 1200;
    boost::intrusive_ptr<MutableEnumeratedMachine> input(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        input->create_node();
    for (unsigned int s = 1; s <= 300; ++s)
        input->add_transition(0, a, s);
    input->add_transition(0, b, 1);
    for (unsigned int s = 1; s < states; ++s) {
        input->add_transition(s, a, s % (states - 1) + 1);
        input->add_transition(s, b, s);
    }
    input->finalise();
    PlainMachine const reference_input = plain(*input, states);
    SmallestTeamClosure const teams(1);
    for (auto kind :
         {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
        SemanticModel const& model = SemanticModel::from_kind(kind);
        auto const reference = reference_pre_normal_form(reference_input, model, 10000);
        ASSERT_TRUE(reference.has_value());
        for (unsigned int workers : {1u, 4u}) {
            SCOPED_TRACE("model " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(workers) +
                         " workers");
            WorkerCount const setting(workers);
            PreNormalise normalise(model, input, IntNode(0));
            MachinePtr result = normalise.apply(true, true, nullptr);
            expect_reference_pre_normal_form(normalise, result, *reference, kind);
        }
    }
}

// Machines whose closures range from one state to most of the machine:
// tau runs forward a few states at a time, with cycles and long jumps now
// and then. With teams from every closure (1), from closures grown past a
// few dozen states, some seeded with more and some grown there from fewer,
// and from a few hundred states and more, which a closure swept from its
// seeds reaches part way through its sweep, and with two and four workers,
// the construction is the reference's, state for state, with the same node
// map.
TEST(Normalise, ClosuresCompletedByTeamsAreTheReferences)
{
    std::mt19937 random(7207);
    std::size_t largest = 0;
    int tried = 0;
    for (int round = 0; round < 12 && tried < 40; ++tried) {
        bool const labelled = round % 2 == 0;
        unsigned int const states = 200 + static_cast<unsigned int>(random() % 1800);
        // One state in so many has no tau; one in so many jumps by tau anywhere.
        unsigned int const stops = 4 + static_cast<unsigned int>(random() % 60);
        unsigned int const jumps = 20 + static_cast<unsigned int>(random() % 200);
        boost::intrusive_ptr<MutableEnumeratedMachine> plain_machine(new MutableEnumeratedMachine());
        boost::intrusive_ptr<EnumeratedMachineWithDivergences> labelled_machine(
            new EnumeratedMachineWithDivergences());
        MutableEnumeratedMachine& machine = labelled ? *labelled_machine : *plain_machine;
        for (unsigned int s = 0; s < states; ++s)
            machine.create_node();
        auto const anywhere = [&] { return static_cast<unsigned int>(random() % states); };
        // Visible events lead to a few states only, by where they start, so that the sets are not too many.
        std::vector<unsigned int> entries(3 + random() % 22);
        std::generate(entries.begin(), entries.end(), anywhere);
        for (unsigned int s = 0; s < states; ++s) {
            BitSet initials;
            for (unsigned int k = random() % stops == 0 ? 0 : 2; k > 0; --k) {
                machine.add_transition(s, TAU, (s + 1 + static_cast<unsigned int>(random() % 3)) % states);
                initials.insert(TAU);
            }
            if (random() % jumps == 0)
                machine.add_transition(s, TAU, anywhere());
            unsigned int const event = a + static_cast<unsigned int>(random() % 3);
            machine.add_transition(s, event, entries[(s / 32 + event) % entries.size()]);
            initials.insert(event);
            if (!labelled)
                continue;
            std::vector<boost::shared_ptr<BitSet>> acceptances{boost::shared_ptr<BitSet>(new BitSet(initials))};
            acceptances.push_back(boost::shared_ptr<BitSet>(new BitSet{a + static_cast<unsigned int>(random() % 3)}));
            minimise_acceptance_set(acceptances);
            labelled_machine->add_min_acceptances(s, acceptances);
            if (random() % 200 == 0)
                labelled_machine->mark_as_divergent(s);
        }
        machine.finalise();
        MachinePtr input = labelled ? MachinePtr(labelled_machine) : MachinePtr(plain_machine);
        PlainMachine const reference_input = plain(machine, states);
        std::vector<PreNormalForm> expected;
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences})
            if (auto form = reference_pre_normal_form(reference_input, SemanticModel::from_kind(kind), 2000))
                expected.push_back(std::move(*form));
        // Large constructions are too slow here.
        if (expected.size() < 3)
            continue;
        ++round;
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SemanticModel const& model = SemanticModel::from_kind(kind);
            PreNormalForm const* const reference = &expected[static_cast<std::size_t>(kind)];
            for (auto const& set : reference->related)
                largest = std::max(largest, set.size());
            for (std::size_t smallest : {std::size_t{1}, std::size_t{40}, std::size_t{300}, std::size_t{1000}})
                for (unsigned int workers : {2u, 4u}) {
                    SCOPED_TRACE("round " + std::to_string(round) + ", model " +
                                 std::to_string(static_cast<int>(kind)) + ", teams from " +
                                 std::to_string(smallest) + ", " + std::to_string(workers) + " workers");
                    SmallestTeamClosure const teams(smallest);
                    WorkerCount const setting(workers);
                    PreNormalise normalise(model, input, IntNode(0));
                    MachinePtr result = normalise.apply(true, true, nullptr);
                    expect_reference_pre_normal_form(normalise, result, *reference, kind);
                }
        }
    }
    EXPECT_LT(tried, 40);
    // Some closures were large enough for the teams that do not start at once.
    EXPECT_GT(largest, std::size_t{400});
}

// Cancels the canceller at the first status line of any task.
class CancellingTaskMonitor : public SilentTaskMonitor {
public:
    explicit CancellingTaskMonitor(Canceller& canceller) : canceller_(canceller) {}
    void task_status_line_updated(Task*) override { canceller_.cancel(); }

private:
    Canceller& canceller_;
};

// A chain of tau transitions whose last state leads on a to the first, every
// closure handed to a team: a normalisation cancelled before it starts (its
// root closure is the team's), or at its first status line, just before the
// root set, the whole chain, is expanded by the team (its successor's closure
// stops at the team's first look at the canceller), gives no normal form.
// (That the team itself stops part way when cancelled is shown by the team's
// own tests: the construction checks its canceller after every closure, so no
// result comes back here whether or not the team stops early.)
TEST(Normalise, CancelledTeamClosureGivesNoResult)
{
    constexpr unsigned int states = 200000;
    boost::intrusive_ptr<MutableEnumeratedMachine> chain(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        chain->create_node();
    for (unsigned int s = 0; s + 1 < states; ++s)
        chain->add_transition(s, TAU, s + 1);
    chain->add_transition(states - 1, a, 0);
    chain->finalise();
    SmallestTeamClosure const teams(1);
    WorkerCount const setting(4);
    for (bool const at_start : {true, false}) {
        SCOPED_TRACE(at_start ? "cancelled before the start" : "cancelled at the first status line");
        Canceller canceller;
        if (at_start)
            canceller.cancel();
        else
            TaskMonitor::set_shared_task_monitor(new CancellingTaskMonitor(canceller));
        Normalise normalise(TracesModel::instance(), chain, IntNode(0));
        EXPECT_EQ(normalise.apply(false, false, &canceller), nullptr);
        TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor());
        EXPECT_TRUE(canceller.cancelled());
    }
}

// An input that counts the states its accessors are set up for, and cancels
// the canceller when the count reaches cancel_at.
class CountingMachine : public MutableEnumeratedMachine {
public:
    CountingMachine(Canceller& canceller, std::uint64_t cancel_at) : canceller_(canceller), cancel_at_(cancel_at) {}

    std::uint64_t setups() const { return setups_.load(); }

    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Properties properties) const override
    {
        return std::make_unique<Accessor>(*this, properties);
    }

private:
    class Accessor : public TabularEnumeratedMachineAccessor {
    public:
        Accessor(CountingMachine const& machine, Properties properties)
            : TabularEnumeratedMachineAccessor(machine, properties), machine_(machine)
        {}
        void setup_for_enumerated_node(unsigned int state) override
        {
            if (machine_.setups_.fetch_add(1) + 1 >= machine_.cancel_at_)
                machine_.canceller_.cancel();
            TabularEnumeratedMachineAccessor::setup_for_enumerated_node(state);
        }

    private:
        CountingMachine const& machine_;
    };

    Canceller& canceller_;
    std::uint64_t const cancel_at_;
    mutable std::atomic<std::uint64_t> setups_{0};
};

// The labels of a large input are read in bounded steps between looks at the
// canceller: a normalisation cancelled before it starts, or while the labels
// are read, reads a few steps' worth of states on each worker, far from the
// whole input, and gives no normal form.
TEST(Normalise, CancelledWhileReadingItsInputsLabelsStopsReading)
{
    constexpr unsigned int states = 400000, workers = 4;
    WorkerCount const setting(workers);
    for (SemanticModel const* model : {static_cast<SemanticModel const*>(&FailuresModel::instance()),
                                       static_cast<SemanticModel const*>(&FailuresDivergencesModel::instance())})
        for (std::uint64_t const cancel_at : {0, 1000}) {
            SCOPED_TRACE(std::string(model->kind() == SemanticModel::failures ? "F" : "FD") +
                         (cancel_at == 0 ? " cancelled before the start" : " cancelled part way"));
            Canceller canceller;
            if (cancel_at == 0)
                canceller.cancel();
            boost::intrusive_ptr<CountingMachine> chain(new CountingMachine(canceller, cancel_at));
            for (unsigned int s = 0; s < states; ++s)
                chain->create_node();
            for (unsigned int s = 0; s + 1 < states; ++s)
                chain->add_transition(s, a, s + 1);
            chain->finalise();
            Normalise normalise(*model, chain, IntNode(0));
            EXPECT_EQ(normalise.apply(false, false, &canceller), nullptr);
            EXPECT_LT(chain->setups(), states / 8);
        }
}

TEST(Normalise, PackedSetsCompareByContent)
{
    VariableSizedPackedIntArray packer(300);
    std::vector<unsigned int> x{1, 5, 299};
    std::vector<unsigned int> y{1, 5, 299};
    std::vector<unsigned int> z{1, 5};
    PackedIntSet* a = pack_set(x, packer);
    PackedIntSet* b = pack_set(y, packer);
    PackedIntSet* c = pack_set(z, packer);
    EXPECT_EQ(a->byte_length, 6u);
    EXPECT_TRUE(eq_packed_int_sets()(a, b));
    EXPECT_EQ(hash_packed_int_set()(a), hash_packed_int_set()(b));
    EXPECT_FALSE(eq_packed_int_sets()(a, c));
    EXPECT_FALSE(eq_packed_int_sets()(a, nullptr));
    EXPECT_TRUE(eq_packed_int_sets()(nullptr, nullptr));
    std::free(a);
    std::free(b);
    std::free(c);
}

} // namespace
} // namespace Corvane::Testing
