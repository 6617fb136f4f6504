#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression_reference.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/delay_bisimulate.h"
#include "operator_fixtures.h"

namespace Corvane::Testing {
namespace {

MachinePtr strongly_bisimulate(SemanticModel const& model, MachinePtr const& input)
{
    return StrongBisimulate(model, input, *input->root_node()).apply(false, false, nullptr);
}

// The quotient against the coarsest bisimulation of input and quotient
// together: every state of each is bisimilar to a state of the other, and the
// roots to each other.
TEST(StrongBisimulate, QuotientIsBisimilarToTheInputOnRandomMachines)
{
    std::mt19937 random(104);
    for (int round = 0; round < 500; ++round) {
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 30),
                                1 + static_cast<unsigned int>(random() % 4), 2};
        auto input = random_labelled_machine(random, shape);
        PlainMachine const original = plain(*input, shape.states);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", model " + std::to_string(static_cast<int>(kind)));
            SemanticModel const& model = SemanticModel::from_kind(kind);
            StrongBisimulate bisimulate(model, input, IntNode(0));
            MachinePtr result = bisimulate.apply(true, true, nullptr);
            ASSERT_NE(result, nullptr);
            auto* quotient = result->view_as_tabular_enumerated_machine();
            auto const& node_map =
                dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*bisimulate.computed_node_relation());
            ASSERT_LE(quotient->state_count(), shape.states);
            PlainMachine const reduced = plain(*quotient, quotient->state_count());
            auto const classes = coarsest_bisimulation(original, reduced, model);
            std::set<unsigned int> original_classes(classes.begin(), classes.begin() + shape.states);
            std::set<unsigned int> reduced_classes(classes.begin() + shape.states, classes.end());
            EXPECT_EQ(original_classes, reduced_classes);
            EXPECT_EQ(classes[original.root], classes[shape.states + reduced.root]);
            // The node map is the relation: each input state in exactly one class, bisimilar to it.
            std::vector<unsigned int> times_related(shape.states, 0);
            for (unsigned int k = 0; k < quotient->state_count(); ++k)
                for (unsigned int s : node_map.enumerated_all_related_to(k)) {
                    ++times_related[s];
                    EXPECT_EQ(classes[s], classes[shape.states + k]) << "state " << s << " class " << k;
                }
            EXPECT_EQ(times_related, std::vector<unsigned int>(shape.states, 1));
        }
    }
}

// The refinement on one thread, sorting and splitting the blocks one after
// another: the reference for the numbering of the classes (the quotient's
// state numbers) and for the order of the states in each class.
class SerialRefinement : public StrongBisimulate {
public:
    using StrongBisimulate::StrongBisimulate;

    void recompute_afters_internal() override
    {
        for (unsigned int state : work_queue_)
            for (std::size_t p = predecessor_offsets_[state]; p < predecessor_offsets_[state + 1]; ++p)
                marked_states_.insert(predecessor_list_[p]);
        auto const& offsets = machine_->state_offsets();
        auto const& transitions = machine_->transitions();
        for (unsigned int s : marked_states_) {
            for (AftersSet& set : afters_[s])
                set.clear();
            std::size_t index = 0;
            for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
                if (i > offsets[s] && transitions[i].event != transitions[i - 1].event)
                    ++index;
                afters_[s][index].insert(class_of_state_[transitions[i].target]);
            }
        }
    }

    bool refine_equivalence_classes() override
    {
        work_queue_.clear();
        BitSet affected;
        for (unsigned int s : marked_states_)
            affected.insert(class_of_state_[s]);
        std::vector<unsigned int> const blocks = class_starts_;
        auto block_end = [&](std::size_t b) { return b + 1 < blocks.size() ? blocks[b + 1] : state_count_; };
        auto is_affected = [&](std::size_t b) { return affected.member(class_of_state_[sorted_states_[blocks[b]]]); };
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (!is_affected(b))
                continue;
            auto first = sorted_states_.begin() + blocks[b];
            auto last = sorted_states_.begin() + block_end(b);
            auto marked = std::stable_partition(first, last, [&](unsigned int s) { return !marked_states_.member(s); });
            std::sort(marked, last, [this](unsigned int x, unsigned int y) { return compare_equiv_afters(x, y); });
        }
        marked_states_.clear();
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (is_affected(b))
                split(blocks[b], block_end(b));
        if (affected.empty())
            return false;
        std::sort(class_starts_.begin(), class_starts_.end());
        recompute_afters_internal();
        return true;
    }

private:
    // The first longest run of equal afters keeps the class; the others take new ones in order.
    void split(unsigned int begin, unsigned int end)
    {
        unsigned int run_begin = begin;
        unsigned int run_end = begin;
        for (unsigned int start = begin; start < end;) {
            unsigned int stop = start + 1;
            while (stop < end && equal_equiv_afters(sorted_states_[stop], sorted_states_[stop - 1]))
                ++stop;
            if (stop - start > run_end - run_begin) {
                run_begin = start;
                run_end = stop;
            }
            start = stop;
        }
        if (run_begin > begin) {
            class_starts_.push_back(run_begin);
            open(begin, run_begin);
        }
        if (run_end < end) {
            class_starts_.push_back(run_end);
            open(run_end, end);
        }
    }

    void open(unsigned int begin, unsigned int end)
    {
        for (unsigned int m = begin; m < end; ++m) {
            unsigned int const state = sorted_states_[m];
            if (m == begin) {
                class_of_state_[state] = class_count_++;
            } else if (!equal_equiv_afters(state, sorted_states_[m - 1])) {
                class_starts_.push_back(m);
                class_of_state_[state] = class_count_++;
            } else {
                class_of_state_[state] = class_of_state_[sorted_states_[m - 1]];
            }
            work_queue_.push_back(state);
        }
    }
};

// Every piece of work split among the threads however few the states, and
// the ranks of the states' information checked against those of an ordered map.
template <class Bisimulation>
class FineGrained : public Bisimulation {
public:
    FineGrained(SemanticModel const& model, MachinePtr const& input, Node const& root)
        : Bisimulation(model, input, root)
    {
        this->states_per_thread_ = 1;
    }

    void setup_node_information() override
    {
        Bisimulation::setup_node_information();
        std::map<Bisimulate::NodeInformation, unsigned int> distinct;
        for (Bisimulate::NodeInformation const& information : this->node_information_)
            distinct.emplace(information, 0);
        unsigned int next = 0;
        for (auto& [information, rank] : distinct)
            rank = next++;
        std::vector<unsigned int> expected;
        for (Bisimulate::NodeInformation const& information : this->node_information_)
            expected.push_back(distinct.at(information));
        EXPECT_EQ(this->rank_node_information(), expected);
    }
};

// All a quotient shows: its table, acceptances, divergences and root, and the node map's lists in order.
struct Quotient {
    PlainMachine machine;
    std::vector<std::vector<std::uint32_t>> classes;
};

template <class Bisimulation>
Quotient quotient_of(SemanticModel const& model, MachinePtr const& input)
{
    Bisimulation bisimulate(model, input, IntNode(0));
    MachinePtr const result = bisimulate.apply(true, true, nullptr);
    auto* table = result->view_as_tabular_enumerated_machine();
    Quotient quotient{plain(*table, table->state_count()), {}};
    auto const& node_map =
        dynamic_cast<InterMachineEnumeratedNodeRelation const&>(*bisimulate.computed_node_relation());
    for (unsigned int k = 0; k < table->state_count(); ++k)
        quotient.classes.push_back(node_map.enumerated_all_related_to(k));
    return quotient;
}

// Threads change nothing: at 1, 2, 3, 4 and 6 of them (3 and 6 leave a
// range without a partner in a round of merges) the quotient, its numbering
// and the order of each class are those on one thread. The delay and weak
// bisimulations refine as the strong one does; on one thread they stay on
// one part at any threshold, while the strong one is held to the serial
// refinement above. They take more threads per run, so fewer of the rounds.
TEST(Bisimulate, ThreadsNumberTheClassesAsOneThreadOnRandomMachines)
{
    struct Variant {
        char const* name;
        int rounds;
        Quotient (*one_thread)(SemanticModel const&, MachinePtr const&);
        Quotient (*fine_grained)(SemanticModel const&, MachinePtr const&);
    };
    Variant const variants[] = {
        {"strong", 80, quotient_of<SerialRefinement>, quotient_of<FineGrained<StrongBisimulate>>},
        {"delay", 30, quotient_of<DelayBisimulate>, quotient_of<FineGrained<DelayBisimulate>>},
        {"weak", 30, quotient_of<WeakBisimulate>, quotient_of<FineGrained<WeakBisimulate>>},
    };
    std::mt19937 random(99);
    for (int round = 0; round < 80; ++round) {
        MachinePtr const input = random_compression_input(random, round);
        for (auto kind :
             {SemanticModel::Kind::traces, SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SemanticModel const& model = SemanticModel::from_kind(kind);
            for (Variant const& variant : variants) {
                if (round >= variant.rounds)
                    continue;
                Quotient expected;
                {
                    WorkerCount const one(1);
                    expected = variant.one_thread(model, input);
                }
                for (unsigned int threads : {1u, 2u, 3u, 4u, 6u}) {
                    SCOPED_TRACE(std::string(variant.name) + ", round " + std::to_string(round) + ", model " +
                                 std::to_string(static_cast<int>(kind)) + ", threads " + std::to_string(threads));
                    WorkerCount const workers(threads);
                    Quotient const actual = variant.fine_grained(model, input);
                    ASSERT_EQ(actual.machine.root, expected.machine.root);
                    ASSERT_EQ(actual.machine.transitions, expected.machine.transitions);
                    ASSERT_EQ(actual.machine.acceptances, expected.machine.acceptances);
                    ASSERT_EQ(actual.machine.divergent, expected.machine.divergent);
                    ASSERT_EQ(actual.classes, expected.classes);
                }
            }
        }
    }
}

TEST(StrongBisimulate, DistinctStatesStayApartAndOnlyTheFinalLineIsShown)
{
    RecordedTasks tasks;
    auto input = finalised({{0, a, 1}, {1, b, 2}, {2, c, 3}, {3, a, 4}, {3, b, 4}});
    StrongBisimulate bisimulate(TracesModel::instance(), input, IntNode(0));
    MachinePtr result = bisimulate.apply(false, false, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 5u);
    EXPECT_TRUE(bisimulate.paths_are_one_one());
    auto records = tasks.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status_lines, (std::vector<std::string>{"Reduced 5 states to 5 equivalence classes"}));
}

// A tau self-loop is a transition like any other; equal states do merge.
TEST(StrongBisimulate, TauSelfLoopKeepsStatesApart)
{
    auto input = finalised({{0, a, 1}, {0, b, 2}, {1, TAU, 1}, {1, c, 3}, {2, c, 3}, {0, c, 4}, {4, c, 3}});
    MachinePtr result = strongly_bisimulate(TracesModel::instance(), input);
    // 2 and 4 merge; 1 (with its loop) stays apart.
    EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 4u);
}

} // namespace
} // namespace Corvane::Testing
