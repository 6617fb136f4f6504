#include "lts/operators/normalise.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_set>
#include <utility>

#include <boost/format.hpp>
#include <sparsehash/dense_hash_map>

#include "lts/events.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/enumerated_state_sets.h"
#include "lts/operators/labelled_result.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane {

PackedIntSet* pack_set(std::vector<unsigned int>& values, VariableSizedPackedIntArray& packer)
{
    auto const count = static_cast<int>(values.size());
    std::uint32_t const bytes = packer.required_array_size(count);
    auto* set = static_cast<PackedIntSet*>(safe_malloc(sizeof(PackedIntSet) + bytes));
    set->count = static_cast<std::uint32_t>(count);
    set->byte_length = bytes;
    packer.set_array(set->values());
    for (int i = 0; i < count; ++i)
        packer.set_field(i, values[i]);
    return set;
}

namespace {

constexpr unsigned int normalise_status_interval = 1000;

using StateList = std::vector<unsigned int>;

// One subset construction. The result is a divergence machine, an acceptance
// machine or a plain one, as the model needs.
class SubsetConstruction {
public:
    SubsetConstruction(TabularEnumeratedMachine& input, Machine::Properties properties, Task* task,
                       InterMachineEnumeratedNodeRelation* relation, Canceller* canceller)
        : accessor_(input.new_enumerated_accessor(properties)),
          acceptances_((properties & Machine::min_acceptances_property) != 0),
          divergences_((properties & Machine::divergences_property) != 0), labelled_(acceptances_, divergences_),
          result_(labelled_.machine.get()), packer_(static_cast<int>(std::max(1u, input.state_count()))), task_(task),
          relation_(relation), canceller_(canceller)
    {
        sets_.set_empty_key(nullptr);
    }

    ~SubsetConstruction()
    {
        for (auto const& [set, state] : sets_)
            std::free(const_cast<PackedIntSet*>(set));
    }

    boost::intrusive_ptr<MutableEnumeratedMachine> run(unsigned int root)
    {
        enter_root(*enumerated_tau_closure_of_set({root}, *accessor_));
        unsigned int popped = 0;
        while (!stack_.empty() && !cancelled()) {
            auto [set, state] = std::move(stack_.back());
            stack_.pop_back();
            if (popped % normalise_status_interval == 0)
                task_->set_status_line(boost::format("Constructed %i states") % popped);
            ++popped;
            relate(state, *set);
            expand(*set, state);
        }
        if (cancelled())
            return nullptr;
        result_->finalise();
        task_->set_status_line(boost::format("Normalised to %i states") % result_->state_count());
        return labelled_.machine;
    }

private:
    bool cancelled() const { return canceller_ != nullptr && canceller_->cancelled(); }

    unsigned int divergent_state()
    {
        if (!divergent_state_made_) {
            divergent_state_ = result_->create_node();
            labelled_.with_divergences->mark_as_divergent(divergent_state_);
            labelled_.with_acceptances->add_min_acceptances(divergent_state_, std::vector<boost::shared_ptr<BitSet>>());
            divergent_state_made_ = true;
        }
        return divergent_state_;
    }

    void enter_root(StateList& closure)
    {
        if (divergences_ && enumerated_is_divergent(closure, *accessor_)) {
            result_->set_enumerated_root(divergent_state());
            sets_[pack_set(closure, packer_)] = divergent_state_;
            relate(divergent_state_, closure);
            return;
        }
        result_->set_enumerated_root(new_state(closure));
    }

    // A result state for a set not met before: labelled, interned and queued.
    unsigned int new_state(StateList& closure)
    {
        unsigned int const state = result_->create_node();
        if (acceptances_) {
            auto acceptances = enumerated_min_acceptances(closure, *accessor_);
            labelled_.with_acceptances->add_min_acceptances(state, acceptances);
        }
        sets_[pack_set(closure, packer_)] = state;
        stack_.emplace_back(std::make_unique<StateList>(closure), state);
        return state;
    }

    void expand(StateList const& set, unsigned int state)
    {
        std::vector<std::pair<unsigned int, unsigned int>> visible;
        for (unsigned int member : set) {
            accessor_->setup_for_enumerated_node(member);
            for (; accessor_->has_current_after(); accessor_->advance_after())
                if (accessor_->current_after_event() != TAU)
                    visible.emplace_back(accessor_->current_after_event(),
                                         static_cast<IntNode const&>(accessor_->current_after()).state());
        }
        std::sort(visible.begin(), visible.end());
        for (std::size_t i = 0; i < visible.size() && !cancelled();) {
            unsigned int const event = visible[i].first;
            StateList targets;
            for (; i < visible.size() && visible[i].first == event; ++i)
                if (targets.empty() || targets.back() != visible[i].second)
                    targets.push_back(visible[i].second);
            result_->add_transition(state, event, target_of(*enumerated_tau_closure_of_set(targets, *accessor_)));
        }
    }

    unsigned int target_of(StateList& closure)
    {
        if (divergences_ && enumerated_is_divergent(closure, *accessor_)) {
            relate_divergent_states(closure);
            return divergent_state();
        }
        PackedIntSet* packed = pack_set(closure, packer_);
        auto found = sets_.find(packed);
        std::free(packed);
        if (found != sets_.end())
            return found->second;
        return new_state(closure);
    }

    void relate(unsigned int state, StateList const& set)
    {
        if (relation_ != nullptr)
            for (unsigned int member : set)
                relation_->insert(state, member);
    }

    // The shared divergent state stands for every divergent input state of
    // the sets that lead to it, so that a path through it maps back.
    void relate_divergent_states(StateList const& closure)
    {
        if (relation_ == nullptr)
            return;
        unsigned int const state = divergent_state();
        for (unsigned int member : closure) {
            accessor_->setup_for_enumerated_node(member);
            if (accessor_->is_divergent(nullptr) && divergent_related_.insert(member).second)
                relation_->insert(state, member);
        }
    }

    std::unique_ptr<EnumeratedMachineAccessor> accessor_;
    bool const acceptances_;
    bool const divergences_;
    LabelledResult labelled_;
    MutableEnumeratedMachine* result_;
    unsigned int divergent_state_ = 0;
    bool divergent_state_made_ = false;
    VariableSizedPackedIntArray packer_;
    // Owns its keys.
    google::dense_hash_map<PackedIntSet const*, unsigned int, hash_packed_int_set, eq_packed_int_sets> sets_;
    std::deque<std::pair<std::unique_ptr<StateList>, unsigned int>> stack_;
    Task* task_;
    InterMachineEnumeratedNodeRelation* relation_;
    std::unordered_set<unsigned int> divergent_related_;
    Canceller* canceller_;
};

} // namespace

Normalise::~Normalise() = default;

boost::intrusive_ptr<Machine> Normalise::execute_normalisation(TabularEnumeratedMachine* machine, bool node_map,
                                                               Canceller* canceller)
{
    std::unique_ptr<InterMachineEnumeratedNodeRelation> relation;
    if (node_map)
        relation = std::make_unique<InterMachineEnumeratedNodeRelation>();
    SubsetConstruction construction(*machine, model().properties(), task(), relation.get(), canceller);
    boost::intrusive_ptr<Machine> result = construction.run(machine->enumerated_root_node());
    if (result != nullptr)
        relation_ = std::move(relation);
    return result;
}

std::unique_ptr<InterMachineNodeRelation> Normalise::create_enumerated_node_map(boost::intrusive_ptr<Machine> const&)
{
    return std::move(relation_);
}

boost::intrusive_ptr<Machine> Normalise::execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                               Canceller* canceller)
{
    boost::intrusive_ptr<Machine> pre = execute_normalisation(machine, node_map, canceller);
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    StrongBisimulate bisimulate(model(), pre, *pre->root_node());
    bisimulate.set_parent_task(task());
    boost::intrusive_ptr<Machine> result = bisimulate.apply(node_map, node_map, canceller);
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    InterMachineNodeRelation const* quotient = bisimulate.computed_node_relation();
    if (node_map && quotient != nullptr && relation_ != nullptr)
        relation_ = quotient->compose(*relation_);
    else
        relation_.reset();
    return result->view_as_enumerated_machine();
}

} // namespace Corvane
