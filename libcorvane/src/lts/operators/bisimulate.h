#pragma once

// Partition refinement to a bisimulation quotient. Bisimulate is the core the
// bisimulation compressions share: it groups the states of a tabular machine
// into classes that agree on their local information (initial events,
// minimal acceptances, divergence), splits classes until every state of a
// class reaches the same classes on each event, and builds the quotient with
// one state per class. StrongBisimulate is the strong variant, in which tau
// is an ordinary label; only the classes that contain predecessors of states
// that changed class are looked at again.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/operators/operator.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// One application on the calling thread; see Operator.
class Bisimulate : public EnumeratedOperator {
public:
    // What a state shows without moving: equal information is the start of equivalence.
    struct NodeInformation {
        std::vector<unsigned int> events;
        std::vector<boost::shared_ptr<BitSet>> min_acceptances;
        bool divergent = false;

        friend bool operator==(NodeInformation const& a, NodeInformation const& b);
        friend bool operator<(NodeInformation const& a, NodeInformation const& b);
    };

    // The classes one event leads to from one state: ascending, without
    // repeats. Most are a single class (always so in a deterministic
    // machine), held without an allocation of its own.
    class AftersSet {
    public:
        using Classes = boost::container::small_vector<unsigned int, 1>;

        void insert(unsigned int equivalence_class);
        void clear() { classes_.clear(); }
        Classes const& classes() const { return classes_; }
        friend bool operator==(AftersSet const& a, AftersSet const& b) { return a.classes_ == b.classes_; }
        friend bool operator<(AftersSet const& a, AftersSet const& b) { return a.classes_ < b.classes_; }

    private:
        Classes classes_;
    };

    using EnumeratedOperator::EnumeratedOperator;
    ~Bisimulate() override;

    // The quotient of the machine, or null when cancelled.
    boost::intrusive_ptr<Machine> bisimulate(TabularEnumeratedMachine* machine);
    // Each quotient state to the states of its class, the first being the one it was built from.
    std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result) override;

    virtual void setup_node_information() = 0;
    virtual boost::intrusive_ptr<Machine> construct_machine() = 0;
    virtual std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> construct_min_accs(unsigned int block,
                                                                                       unsigned int state) const = 0;
    virtual void recompute_afters() = 0;
    // One refinement iteration; whether another is needed.
    virtual bool refine_equivalence_classes() = 0;

    bool compare_equiv_afters(unsigned int a, unsigned int b) const { return afters_[a] < afters_[b]; }
    bool equal_equiv_afters(unsigned int a, unsigned int b) const { return afters_[a] == afters_[b]; }

protected:
    bool cancelled() const;
    // Each state's rank among the distinct pieces of information, in their order.
    std::vector<unsigned int> rank_node_information() const;
    // The threads for work over this many states: one per states_per_thread_, up to the workers.
    unsigned int parts_for(std::size_t states) const;

    TabularEnumeratedMachine* machine_ = nullptr;
    std::unique_ptr<EnumeratedMachineAccessor> accessor_;
    // What the accessors read of the machine.
    Machine::Properties properties_ = 0;
    bool acceptances_ = false;
    bool divergences_ = false;
    unsigned int state_count_ = 0;
    std::vector<NodeInformation> node_information_;
    // All states, each class one contiguous block.
    std::vector<unsigned int> sorted_states_;
    unsigned int class_count_ = 0;
    // Where the blocks begin in the sorted states, ascending.
    std::vector<unsigned int> class_starts_;
    // Where each class's block begins in the sorted states.
    std::vector<unsigned int> start_of_class_;
    std::vector<unsigned int> class_of_state_;
    // Per state, one set per event of its information, in the same order.
    std::vector<std::vector<AftersSet>> afters_;
    Canceller* canceller_ = nullptr;
    // Below this many states per thread, work stays on fewer threads.
    unsigned int states_per_thread_ = 2048;
};

// Strong bisimulation: tau is a label like any other.
class StrongBisimulate : public Bisimulate {
public:
    using Bisimulate::Bisimulate;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    std::string operator_verb() const override { return "Strongly bisimulating"; }
    bool paths_are_one_one() const override { return state_count_ == class_count_; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::StrongBisimulate;
    }

    void setup_node_information() override;
    boost::intrusive_ptr<Machine> construct_machine() override;
    std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> construct_min_accs(unsigned int block,
                                                                               unsigned int state) const override;
    void recompute_afters() override;
    bool refine_equivalence_classes() override;
    // Recomputes the afters of the predecessors of the queued states.
    virtual void recompute_afters_internal();

    void create_inverse_transition_map();

protected:
    std::deque<unsigned int> work_queue_;
    BitSet marked_states_;
    // The states with a transition to each state, ascending: those of state s
    // are predecessor_list_[predecessor_offsets_[s], predecessor_offsets_[s + 1]).
    std::vector<std::size_t> predecessor_offsets_;
    std::vector<unsigned int> predecessor_list_;

private:
    // Rearranges the block: unmarked states first, then the marked ones in
    // afters order; returns where the marked begin.
    unsigned int sort_block(unsigned int begin, unsigned int end);
    // The block's runs of equal afters: their number and the first longest.
    struct Runs {
        unsigned int count = 0;
        unsigned int longest_begin = 0;
        unsigned int longest_end = 0;
        // Where the marked states begin: the unmarked before are one run.
        unsigned int marked = 0;
    };
    // The marked states of the block begin at marked.
    Runs find_runs(unsigned int begin, unsigned int marked, unsigned int end) const;
    // Gives each run of the block but the longest a new class, the first
    // numbered first_class, in their order; appends their states to queue and
    // where they begin to starts.
    void split_block(unsigned int begin, unsigned int end, Runs const& runs, unsigned int first_class,
                     std::vector<unsigned int>& queue, std::vector<unsigned int>& starts);

    BitSet affected_classes_;
};

} // namespace Corvane
