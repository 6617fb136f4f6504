/*
 * Eliminates tau transitions by exploring, from the root, the input states that survive as
 * targets. Elimination does the search: run pops an input state, and expand labels its result
 * state, gathers the visible transitions of its tau closure and queues the targets it keeps.
 * Diamond wraps this, optionally factoring tau loops beforehand. The two share state_map_, which
 * the search fills and create_enumerated_node_map later inverts, so the node map can be asked for
 * only after the elimination has run.
 */
#include "lts/operators/diamond.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_set>
#include <utility>

#include <boost/format.hpp>

#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/enumerated_state_sets.h"
#include "lts/operators/labelled_result.h"
#include "lts/operators/tau_loop_factor.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

constexpr unsigned int diamond_status_interval = 1000;

using StateList = std::vector<unsigned int>;

// One elimination over a tabular machine: the result and the state map it fills.
class Elimination {
public:
    // Checking divergences also turns acceptances on. Divergence marks are requested only when the
    // input has such markings itself; otherwise expand shows divergence as a tau self-loop.
    Elimination(TabularEnumeratedMachine& input, Machine::Properties properties, std::vector<unsigned int>& state_map,
                Task* task, Canceller* canceller)
        : input_(input), accessor_(input.new_enumerated_accessor(properties)),
          divergence_check_((properties & Machine::divergences_property) != 0),
          labelled_(divergence_check_ || (properties & Machine::min_acceptances_property) != 0,
                    divergence_check_ && input.has_divergence_markings()),
          result_(labelled_.machine.get()), closures_(input.state_count() + 1), state_map_(state_map), task_(task),
          canceller_(canceller)
    {
        // BadState means not reached yet. Entries that still hold it at the end belong to input
        // states without a result state.
        state_map_.assign(input.state_count(), IntNode::BadState);
    }

    boost::intrusive_ptr<MutableEnumeratedMachine> run()
    {
        // An empty machine has no root to look up, so the result is finalised without one.
        if (input_.state_count() == 0) {
            result_->finalise();
            return finish();
        }
        unsigned int const root = input_.enumerated_root_node();
        result_->set_enumerated_root(result_state_for(root));
        unsigned int counter = 1;
        while (!stack_.empty()) {
            unsigned int const a = stack_.back();
            stack_.pop_back();
            if (++counter % diamond_status_interval == 0)
                task_->set_status_line(boost::format("Constructed %i states") % counter);
            if (!expand(a) || cancelled())
                return nullptr;
        }
        result_->finalise();
        return finish();
    }

private:
    bool cancelled() const { return canceller_ != nullptr && canceller_->cancelled(); }

    boost::intrusive_ptr<MutableEnumeratedMachine> finish()
    {
        task_->set_status_line(boost::format("Diamond elimination complete: %s states") % result_->state_count());
        return labelled_.machine;
    }

    // The closures_ vector is never resized after construction, so a returned reference stays
    // valid while the closures of other states are computed.
    StateList const& closure(unsigned int state)
    {
        std::optional<StateList>& entry = closures_[state];
        if (!entry)
            entry = std::move(*enumerated_tau_closure_of_set({state}, *accessor_));
        return *entry;
    }

    // The result state of the input state, made and queued when it has none.
    unsigned int result_state_for(unsigned int state)
    {
        // The entry is set before the state is pushed, so a state is queued at most once, and
        // expand can rely on finding its number, even for a transition back to itself.
        if (state_map_[state] == IntNode::BadState) {
            state_map_[state] = result_->create_node();
            stack_.push_back(state);
        }
        return state_map_[state];
    }

    // False when cancelled.
    bool expand(unsigned int a)
    {
        unsigned int const n = state_map_[a];
        StateList const& set = closure(a);
        // A divergent state gets an empty acceptance list, but its visible transitions are still
        // added below. When the model does not ask for divergences, the closure is treated like
        // any other.
        if (divergence_check_ && enumerated_is_divergent(set, *accessor_)) {
            // The self-loop is the one tau transition the result can contain.
            if (labelled_.with_divergences != nullptr)
                labelled_.with_divergences->mark_as_divergent(n);
            else
                result_->add_transition(n, TAU, n);
            if (labelled_.with_acceptances != nullptr)
                labelled_.with_acceptances->add_min_acceptances(n, std::vector<boost::shared_ptr<BitSet>>());
        } else if (labelled_.with_acceptances != nullptr) {
            auto acceptances = enumerated_min_acceptances(set, *accessor_);
            labelled_.with_acceptances->add_min_acceptances(n, acceptances);
        }

        std::vector<std::pair<unsigned int, unsigned int>> visible;
        auto const& offsets = input_.state_offsets();
        auto const& transitions = input_.transitions();
        // The transitions of a state lie between its offset and the next one: with offsets 0, 2,
        // 5, state 1 owns transitions 2, 3 and 4.
        for (unsigned int member : set)
            for (unsigned int i = offsets[member]; i < offsets[member + 1]; ++i)
                if (transitions[i].event != TAU)
                    visible.emplace_back(transitions[i].event, transitions[i].target);
        // Sorting brings the targets of one event together, so the loop below can take each event
        // as one run.
        std::sort(visible.begin(), visible.end());

        for (std::size_t i = 0; i < visible.size();) {
            unsigned int const event = visible[i].first;
            std::size_t const begin = i;
            while (i < visible.size() && visible[i].first == event)
                ++i;
            // A set drops targets that several closure members share, so no transition is added
            // twice for an event.
            std::unordered_set<unsigned int> survivors;
            for (std::size_t k = begin; k < i; ++k)
                survivors.insert(visible[k].second);
            // Suppose the targets are 4, 5 and 7, and 4 reaches 5 by tau: 4 erases 5, leaving 4
            // and 7.
            for (std::size_t k = begin; k < i; ++k) {
                unsigned int const x = visible[k].second;
                // An erased target must not erase others. If 4 and 5 reach each other, 4 erases 5
                // and 5 is then skipped; otherwise both would go and the event would be lost.
                // Skipping is no loss, because whatever 5 reaches by tau, 4 reaches too.
                if (survivors.count(x) == 0)
                    continue;
                for (unsigned int reached : closure(x))
                    if (reached != x)
                        survivors.erase(reached);
            }
            for (unsigned int p : survivors)
                result_->add_transition(n, event, result_state_for(p));
            // Tested per event as well as per state, since one state may need many new closures.
            if (cancelled())
                return false;
        }
        return true;
    }

    TabularEnumeratedMachine& input_;
    std::unique_ptr<EnumeratedMachineAccessor> accessor_;
    // Members are initialised in the order declared here: labelled_ reads divergence_check_, and
    // result_ points into labelled_, so these three must keep their order.
    bool const divergence_check_;
    LabelledResult labelled_;
    MutableEnumeratedMachine* result_;
    // The tau closure of each input state, computed on first use.
    std::vector<std::optional<StateList>> closures_;
    // Belongs to the Diamond operator, so it outlives this object.
    std::vector<unsigned int>& state_map_;
    std::deque<unsigned int> stack_;
    Task* task_;
    Canceller* canceller_;
};

} // namespace

std::unique_ptr<Operator> Diamond::Factory::create_operator(SemanticModel const& model,
                                                            boost::intrusive_ptr<Machine> const& machine,
                                                            Node const& root)
{
    return std::make_unique<Diamond>(model, machine, root, factor_first_);
}

Diamond::Diamond(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root,
                 bool factor_first)
    : EnumeratedOperator(model, machine, root), factor_first_(factor_first)
{}

Diamond::~Diamond() = default;

boost::intrusive_ptr<Machine> Diamond::execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                             Canceller* canceller)
{
    if (factor_first_) {
        // The factoring is an inner step: its start node is the table's own root.
        TauLoopFactor factor(model(), boost::intrusive_ptr<Machine>(machine), *machine->root_node());
        factor.set_parent_task(task());
        factor.set_machine_name(machine_name());
        // Held in a member because the machine pointer is redirected to a view of it, which the
        // elimination then reads.
        factored_machine_ = factor.apply(node_map, true, canceller);
        factor_relation_ = factor.computed_node_relation();
        if ((canceller != nullptr && canceller->cancelled()) || factored_machine_ == nullptr)
            return nullptr;
        machine = factored_machine_->view_as_tabular_enumerated_machine();
    }
    // After factoring, state_map_ is indexed by the states of the factored machine, not of the one
    // passed in.
    Elimination elimination(*machine, model().properties(), state_map_, task(), canceller);
    return elimination.run();
}

std::unique_ptr<InterMachineNodeRelation> Diamond::create_enumerated_node_map(boost::intrusive_ptr<Machine> const&)
{
    // Turns the map round, skipping unreached states: if states 0 and 2 map to 0 and 1 and state 1
    // is unreached, the pairs are 0 to 0 and 1 to 2.
    auto relation = std::make_unique<InterMachineEnumeratedNodeRelation>();
    for (unsigned int i = 0; i < state_map_.size(); ++i)
        if (state_map_[i] != IntNode::BadState)
            relation->insert(state_map_[i], i);
    if (!factor_first_)
        return relation;
    // Without the factoring's relation the pairs would stop at the factored machine's states, so
    // no map is given at all.
    if (factor_relation_ == nullptr)
        return nullptr;
    return relation->compose(*factor_relation_);
}

} // namespace Corvane
