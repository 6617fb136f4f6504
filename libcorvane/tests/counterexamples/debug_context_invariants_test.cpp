/*
 * Tests what must hold of the behaviour trees that the two debug contexts build, on inputs too
 * varied for trees written out by hand. A random network yields a behaviour, either a random walk
 * from its root or the counterexample of a failed check. Both contexts divide it, and the helpers
 * then walk each tree through its children and check lengths, leaf traces, revealed taus and
 * alphabets. The eliding tree must also leave out wrapping levels. The generators have fixed
 * seeds, so the runs repeat.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../high_level_machines/random_networks.h"
#include "../support/behaviour_text.h"
#include "../support/random_cases.h"
#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/chase_machine.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/diamond.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "runtime/options.h"
#include "counterexample_fixtures.h"

namespace Corvane::Testing {
namespace {

using Nodes = std::vector<std::unique_ptr<Node>>;

// A random walk of visible and internal steps from the machine's root.
std::unique_ptr<Behaviour> random_trace_behaviour(MachinePtr const& machine, std::mt19937& random, unsigned int steps)
{
    // The path starts with the root and gains one node for each event, so it stays one longer than
    // the trace even when the walk takes no step at all.
    Nodes path;
    std::vector<unsigned int> trace;
    path.push_back(machine->root_node());
    auto accessor = machine->new_accessor(Machine::transitions_property);
    for (unsigned int step = 0; step < steps; ++step) {
        accessor->setup_for_node(*path.back());
        // The moves are gathered before one is picked, since their number is known only at the
        // end. The nodes are clones owned by this list, so the chosen one can be moved into the
        // path and the rest dropped.
        std::vector<std::pair<unsigned int, std::unique_ptr<Node>>> afters;
        for (; accessor->has_current_after(); accessor->advance_after())
            afters.emplace_back(accessor->current_after_event(), accessor->current_after().clone());
        // A state without moves ends the walk early. Going on would also give the distribution
        // below an upper bound of 0 - 1, which wraps round to a huge index.
        if (afters.empty())
            break;
        auto& [event, node] = afters[std::uniform_int_distribution<std::size_t>(0, afters.size() - 1)(random)];
        trace.push_back(event);
        path.push_back(std::move(node));
    }
    return std::make_unique<TraceBehaviour>(machine, path, trace, INVALID_EVENT);
}

// Takes ownership of the node and frees it if an equal one is present. The nodes themselves are
// compared, not their addresses, so the set grows no larger than the number of distinct states.
void add_unique(Nodes& set, std::unique_ptr<Node> node)
{
    for (auto const& present : set)
        if (*present == *node)
            return;
    set.push_back(std::move(node));
}

// Whether the machine can perform the events (INVALID_EVENT entries skipped),
// where after each step it may also have been restarted at its root.
bool is_trace_of(Machine const& machine, std::vector<unsigned int> const& trace)
{
    // The states the machine may be in after the events so far; following them all at once means
    // that a nondeterministic choice needs no backtracking. TAU is matched like a visible event
    // and not skipped, so the trace must hold the taus the machine takes.
    Nodes states;
    states.push_back(machine.root_node());
    for (unsigned int event : trace) {
        if (event == INVALID_EVENT)
            continue;
        Nodes next;
        for (auto const& state : states)
            for (auto& after : machine.afters(*state, event))
                add_unique(next, std::move(after));
        // This test has to come before the root is added, or the set would never be empty and no
        // trace would be refused.
        if (next.empty())
            return false;
        // The root joins after a performed event and never replaces one. On a machine with the
        // single move 0 -a-> 1, the trace a, a is accepted by restarting after the first a, while
        // a, b is refused.
        add_unique(next, machine.root_node());
        states = std::move(next);
    }
    return true;
}

// The behaviours of the trees below the given roots.
std::vector<Behaviour const*> tree_of(BehaviourDebugContext const& context, std::vector<Behaviour const*> stack)
{
    // A behaviour is listed before its children. The by-value argument serves as the work list and
    // its back is taken first, so the last child's subtree comes before the first child's.
    std::vector<Behaviour const*> all;
    while (!stack.empty()) {
        Behaviour const* next = stack.back();
        stack.pop_back();
        all.push_back(next);
        for (Behaviour const* child : context.behaviour_children(*next))
            stack.push_back(child);
    }
    return all;
}

std::vector<Behaviour const*> tree_of(BehaviourDebugContext const& context)
{
    return tree_of(context, context.root_behaviours());
}

// The invariants of one root's tree after every division.
void check_root(BehaviourDebugContext const& context, Behaviour const& root, std::string const& label)
{
    // Read from the divided tree, because division can insert or remove steps in the root too.
    std::size_t const length = root.trace().size();
    std::vector<Behaviour const*> const tree = tree_of(context, {&root});
    for (Behaviour const* behaviour : tree) {
        // Step i must mean the same moment in the whole tree, so the traces share one length.
        // These checks are fatal because the loops below index the traces up to it. A fatal
        // failure leaves only this function, and the caller goes on with the next root.
        ASSERT_EQ(behaviour->trace().size(), length) << label;
        ASSERT_EQ(behaviour->node_path().size(), length + 1) << label;
        if (context.behaviour_children(*behaviour).empty()) {
            EXPECT_TRUE(is_trace_of(*behaviour->machine(), behaviour->trace()))
                << label << " leaf " << events_text(behaviour->trace());
        }
    }
    for (unsigned int i = 0; i < length; ++i) {
        for (Behaviour const* leaf : context.leaf_events(root, i)) {
            // The root is its own answer when no child moves at the step, so it is left out. The
            // other answers must move at step i while their own children do not, which means the
            // descent stopped at the lowest behaviour that moves.
            if (leaf == &root)
                continue;
            EXPECT_NE(leaf->trace()[i], INVALID_EVENT) << label << " step " << i;
            for (Behaviour const* child : context.behaviour_children(*leaf))
                EXPECT_EQ(child->trace()[i], INVALID_EVENT) << label << " step " << i;
        }
    }
    std::vector<unsigned int> const revealed = context.reveal_taus_in_trace(root);
    ASSERT_EQ(revealed.size(), length) << label;
    for (unsigned int i = 0; i < length; ++i) {
        // Visible events and steps not taken must come back unchanged. A tau may stay a tau or
        // turn into an event that another behaviour of the tree performs at the same step: a
        // root's tau above a child's b is revealed as b.
        if (root.trace()[i] != TAU) {
            EXPECT_EQ(revealed[i], root.trace()[i]) << label;
        } else if (revealed[i] != TAU) {
            bool performed = false;
            for (Behaviour const* behaviour : tree)
                performed |= behaviour != &root && behaviour->trace()[i] == revealed[i];
            EXPECT_TRUE(performed) << label << " step " << i;
        }
    }
}

// The invariants of every tree of a divided context.
void check_tree(BehaviourDebugContext const& context, std::string const& label)
{
    for (Behaviour const* root : context.root_behaviours())
        check_root(context, *root, label);
    // Collected over the trees of all the roots together, since a context has one alphabet and not
    // one for each root.
    BitSet alphabet;
    for (Behaviour const* behaviour : tree_of(context))
        alphabet.setunion(behaviour->machine()->alphabet(false));
    EXPECT_EQ(context.full_alphabet(), alphabet) << label;
}

// A behaviour whose machine only wraps one machine stays in the eliding tree
// only where its division gave no child, or as a root of several.
void check_elided(ElidingBehaviourDebugContext const& eliding, std::string const& label)
{
    for (Behaviour const* kept : tree_of(eliding)) {
        if (kept->division_type() != 1)
            continue;
        std::size_t const children = eliding.behaviour_children(*kept).size();
        bool const root = eliding.behaviour_parent(*kept) == nullptr;
        // A wrapper with one child would add a level that says nothing new. With two children a
        // root has to stay, as no single child can take its place; below a root the children can
        // hang from the wrapper's parent instead.
        EXPECT_TRUE(children == 0 || (root && children > 1)) << label;
    }
}

// Random networks, some with lazily enumerated leaves and some chased, walked
// at random and divided in both contexts.
TEST(BehaviourDebugContext, InvariantsOnRandomNetworks)
{
    // One generator feeds the walks of all the seeds, so the walk for a seed depends on the seeds
    // before it, and running one seed alone would give another walk.
    std::mt19937 random(5);
    for (unsigned int seed = 0; seed < random_cases(120, 30); ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        MachinePtr machine = build_machine(*spec, false);
        // Done while machine is still the network itself; the next step may replace it with a
        // chase machine around it.
        machine->view_as_high_level_machine()->compile(nullptr, nullptr);
        if (seed % 3 == 0)
            machine = new ChaseMachine(machine, *machine->root_node());
        std::string const label = "seed " + std::to_string(seed);
        auto const behaviour = random_trace_behaviour(machine, random, 10);

        FullBehaviourDebugContext full(*behaviour);
        ASSERT_TRUE(full.divide_all(nullptr, nullptr)) << label;
        check_tree(full, label + " full");

        // Starts from the same behaviour as the full context, but has to be initialised first,
        // which is where wrapping roots are passed over.
        ElidingBehaviourDebugContext eliding(*behaviour);
        ASSERT_TRUE(eliding.initialise(nullptr, nullptr)) << label;
        ASSERT_TRUE(eliding.divide_all(nullptr, nullptr)) << label;
        check_tree(eliding, label + " eliding");
        // Leaving levels out of the tree must not lose any events.
        EXPECT_EQ(eliding.full_alphabet(), full.full_alphabet()) << label;
        check_elided(eliding, label);
    }
}

// A leaf as it is, chased, or compressed in the failures-divergences model with
// or without a node map (without one its behaviours divide by search).
MachinePtr varied_leaf(MachinePtr const& leaf, unsigned int variant, std::string& description)
{
    SemanticModel const& model = FailuresDivergencesModel::instance();
    IntNode const root(0);
    // The caller draws 0 to 7, so 5, 6 and 7 fall to the default and about three leaves in eight
    // stay plain. The text added to the description ends up in the failure label. The first flag
    // of apply is true in the cases that say they have a map and false in the two that leave
    // division to a search.
    switch (variant) {
    case 0: description += " chased"; return new ChaseMachine(leaf, *leaf->root_node());
    case 1:
        description += " bisimulated with a map";
        return StrongBisimulate(model, leaf, *leaf->root_node()).apply(true, true, nullptr);
    case 2:
        description += " diamond eliminated with a map";
        return Diamond(model, leaf, *leaf->root_node(), false).apply(true, true, nullptr);
    case 3: description += " normalised"; return Normalise(model, leaf, *leaf->root_node()).apply(false, true, nullptr);
    case 4:
        description += " weakly bisimulated";
        return WeakBisimulate(model, leaf, *leaf->root_node()).apply(false, true, nullptr);
    default: description += " plain"; return leaf;
    }
}

MachinePtr varied_network(Spec const& spec, std::mt19937& random, std::string& description)
{
    // Only leaves vary; the shape and the formats of the network are kept. Components are visited
    // in order, so the draws and the description come out the same in each run.
    if (!spec.leaf) {
        MachineList components;
        for (auto const& component : spec.components)
            components.push_back(varied_network(*component, random, description));
        return high_level(components, spec.formats);
    }
    MachinePtr const leaf =
        varied_leaf(build_machine(spec, true), static_cast<unsigned int>(random() % 8), description);
    // A network's components are explicit or networks: anything else is wrapped lazily.
    if (leaf->view_as_enumerated_machine() == nullptr)
        return new LazyEnumeratedMachine(leaf, *leaf->root_node());
    return leaf;
}

// The counterexamples of failed checks over random networks whose leaves are
// chased or compressed, some checked through an eliding machine, divided in
// both contexts.
TEST(BehaviourDebugContext, InvariantsOnCounterexamples)
{
    // Has to be a named object that lives to the end of the test: a temporary would reset the
    // worker count before the first check ran.
    OneWorker const one_worker;
    std::mt19937 random(144);
    unsigned int checked = 0, through_eliding = 0;
    // Divisions by search, through node maps and of chases in the full trees.
    unsigned int searched = 0, mapped = 0, chased = 0;
    for (unsigned int seed = 0; seed < random_cases(120, 30); ++seed) {
        // The offset starts this test from other networks than the walks above, whose seeds start
        // at 0.
        NetworkGenerator generator(1000 + seed);
        auto const spec = generator.network();
        std::string label = "seed " + std::to_string(seed) + ":";
        MachinePtr machine = varied_network(*spec, random, label);
        machine->view_as_high_level_machine()->compile(nullptr, nullptr);
        // Three and four have no common factor, so each kind of check below also meets the eliding
        // machine: seed 8 with deadlock freedom, seed 5 with divergence freedom, and seeds 2 and
        // 11 with refinement.
        bool const eliding_machine = seed % 3 == 2;
        if (eliding_machine) {
            // Relies on the outermost network having at least one component, since a remainder by
            // zero is undefined.
            unsigned int const position = static_cast<unsigned int>(random() % spec->components.size());
            machine = new CounterexampleElidingMachine(machine, {position});
            label += " through an eliding machine to component " + std::to_string(position);
        }
        boost::intrusive_ptr<Assertion> assertion;
        switch (seed % 4) {
        case 0:
            label += ", deadlock freedom";
            assertion = new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr);
            break;
        case 1:
            label += ", divergence freedom";
            assertion = new DivergenceFreeAssertion(FailuresDivergencesModel::instance(), machine, nullptr);
            break;
        // Remainders 2 and 3 both come here, so about half of the checks are refinements, each in
        // one of three models drawn at random.
        default: {
            SemanticModel const& model = SemanticModel::from_kind(static_cast<SemanticModel::Kind>(random() % 3));
            label += ", refinement in model " + std::to_string(static_cast<int>(model.kind()));
            // Normalised in the same model that the assertion uses, with state 0 of the random
            // machine as the root.
            MachinePtr const specification =
                Normalise(model, random_machine(random, 3), IntNode(0)).apply(false, false, nullptr);
            assertion = new RefinementAssertion(model, specification, machine, nullptr, nullptr);
        }
        }
        assertion->execute(nullptr, nullptr);
        ASSERT_TRUE(assertion->executed()) << label;
        // A check that passes leaves no counterexample to divide, so the seed is not counted. The
        // totals at the end make sure that enough seeds remain.
        if (assertion->passed())
            continue;
        ASSERT_FALSE(assertion->counterexamples().empty()) << label;
        Counterexample const& counterexample = *assertion->counterexamples().front();
        auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample);
        auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample);
        // The contexts are built from one of these two kinds. When there is no property the code
        // below dereferences violation without another test, so this check must be fatal.
        ASSERT_TRUE(property != nullptr || violation != nullptr) << label;
        std::unique_ptr<FullBehaviourDebugContext> full = property != nullptr ?
                                                              std::make_unique<FullBehaviourDebugContext>(*property) :
                                                              std::make_unique<FullBehaviourDebugContext>(*violation);
        std::unique_ptr<ElidingBehaviourDebugContext> eliding =
            property != nullptr ? std::make_unique<ElidingBehaviourDebugContext>(*property) :
                                  std::make_unique<ElidingBehaviourDebugContext>(*violation);
        ASSERT_TRUE(full->divide_all(nullptr, nullptr)) << label;
        check_tree(*full, label + " (full)");
        for (Behaviour const* behaviour : tree_of(*full)) {
            // A machine counts only where its behaviour was divided into children; a leaf would
            // not show that a division by search, through a map or of a chase took place.
            if (full->behaviour_children(*behaviour).empty())
                continue;
            if (dynamic_cast<WrappedAntiRefinementMachine const*>(behaviour->machine().get()) != nullptr)
                ++searched;
            else if (dynamic_cast<WrappedNodeMapMachine const*>(behaviour->machine().get()) != nullptr)
                ++mapped;
            else if (dynamic_cast<ChaseMachine const*>(behaviour->machine().get()) != nullptr)
                ++chased;
        }
        ASSERT_TRUE(eliding->initialise(nullptr, nullptr)) << label;
        ASSERT_TRUE(eliding->divide_all(nullptr, nullptr)) << label;
        check_tree(*eliding, label + " (eliding)");
        check_elided(*eliding, label);
        BitSet const shown = eliding->full_alphabet();
        // An eliding machine may keep events out of the shown tree, so a subset is enough there.
        // Without one the two alphabets must be equal, as only wrapping levels are left out.
        EXPECT_TRUE(shown.subseteq(full->full_alphabet())) << label;
        if (!eliding_machine) {
            EXPECT_EQ(shown, full->full_alphabet()) << label;
        }
        ++checked;
        through_eliding += eliding_machine ? 1 : 0;
    }
    // Without these floors the test could pass having tested nothing, if the checks all held or
    // the varied leaves were never divided. They go through random_cases like the number of seeds,
    // so both follow the size of the run.
    EXPECT_GT(checked, random_cases(50, 12));
    EXPECT_GT(through_eliding, random_cases(15, 3));
    EXPECT_GT(searched, random_cases(10, 2));
    EXPECT_GT(mapped, random_cases(10, 2));
    EXPECT_GT(chased, random_cases(10, 2));
}

} // namespace
} // namespace Corvane::Testing
