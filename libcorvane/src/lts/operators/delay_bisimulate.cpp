#include "lts/operators/delay_bisimulate.h"

#include <algorithm>
#include <iterator>

#include <boost/graph/topological_sort.hpp>

#include "lts/events.h"
#include "lts/operators/labelled_result.h"
#include "lts/operators/tabular_enumerated_machine_tau_graph.h"
#include "lts/operators/tau_loop_factor.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"

namespace Corvane {

DelayBisimulate::~DelayBisimulate() = default;

boost::intrusive_ptr<Machine> DelayBisimulate::execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                                     Canceller* canceller)
{
    canceller_ = canceller;
    input_state_count_ = machine->state_count();
    // The factoring is an inner step: its start node is the table's own root.
    TauLoopFactor factor(model(), boost::intrusive_ptr<Machine>(machine), *machine->root_node());
    factor.set_parent_task(task());
    factor.set_machine_name(machine_name());
    factored_machine_ = factor.apply(node_map, true, canceller);
    factor_relation_ = factor.computed_node_relation();
    if (cancelled() || factored_machine_ == nullptr)
        return nullptr;
    return bisimulate(factored_machine_->view_as_tabular_enumerated_machine());
}

std::unique_ptr<InterMachineNodeRelation> DelayBisimulate::create_enumerated_node_map(
    boost::intrusive_ptr<Machine> const& result)
{
    std::unique_ptr<InterMachineNodeRelation> classes = Bisimulate::create_enumerated_node_map(result);
    if (factor_relation_ == nullptr)
        return nullptr;
    return classes->compose(*factor_relation_);
}

bool DelayBisimulate::paths_are_one_one() const
{
    return class_count_ == state_count_ && state_count_ == input_state_count_;
}

void DelayBisimulate::topo_sort()
{
    TabularEnumeratedMachineTauGraph const graph{machine_};
    std::vector<boost::default_color_type> colours(state_count_);
    topological_order_.clear();
    topological_order_.reserve(state_count_);
    boost::topological_sort(
        graph, std::back_inserter(topological_order_),
        boost::color_map(boost::make_iterator_property_map(colours.begin(), get(boost::vertex_index, graph))));
    position_.assign(state_count_, 0);
    for (unsigned int i = 0; i < topological_order_.size(); ++i)
        position_[topological_order_[i]] = i;
}

std::pair<unsigned int, unsigned int> DelayBisimulate::tau_range(unsigned int state) const
{
    auto const [first, end] = machine_->transitions_range(state, TAU);
    auto const& transitions = machine_->transitions();
    unsigned int last = first;
    while (last < end && transitions[last].event == TAU)
        ++last;
    return {first, last};
}

void DelayBisimulate::setup_node_information()
{
    topo_sort();
    node_information_.assign(state_count_, {});
    auto const& transitions = machine_->transitions();
    for (unsigned int d : topological_order_) {
        accessor_->setup_for_enumerated_node(d);
        BitSet events = accessor_->initials();
        events.insert(TAU);
        std::vector<boost::shared_ptr<BitSet>> acceptances;
        if (acceptances_)
            acceptances = machine_->enumerated_minimal_acceptances(d);
        bool divergent = divergences_ && accessor_->is_divergent(nullptr);
        auto const [first, last] = tau_range(d);
        for (unsigned int i = first; i < last; ++i) {
            NodeInformation const& successor = node_information_[transitions[i].target];
            for (unsigned int event : successor.events)
                events.insert(event);
            if (acceptances_)
                acceptances.insert(acceptances.end(), successor.min_acceptances.begin(),
                                   successor.min_acceptances.end());
            divergent = divergent || successor.divergent;
        }
        NodeInformation& information = node_information_[d];
        information.events.assign(events.begin(), events.end());
        if (acceptances_) {
            minimise_acceptance_set(acceptances);
            information.min_acceptances = std::move(acceptances);
        }
        information.divergent = divergent;
        if (cancelled())
            return;
    }

    sorted_states_.resize(state_count_);
    for (unsigned int s = 0; s < state_count_; ++s)
        sorted_states_[s] = s;
    visible_predecessors_.assign(state_count_, {});
    tau_predecessors_.assign(state_count_, {});
    auto const& offsets = machine_->state_offsets();
    // Sources come in ascending order, so each list is ascending; a repeat can only follow itself.
    for (unsigned int s = 0; s < state_count_; ++s)
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            auto& list = transitions[i].event == TAU ? tau_predecessors_[transitions[i].target] :
                                                       visible_predecessors_[transitions[i].target];
            if (list.empty() || list.back() != s)
                list.push_back(s);
        }
}

bool DelayBisimulate::mark(unsigned int state)
{
    if (marked_states_.member(state))
        return false;
    marked_states_.insert(state);
    marked_positions_.push_back(position_[state]);
    return true;
}

std::vector<unsigned int> DelayBisimulate::marked_in_topological_order()
{
    std::sort(marked_positions_.begin(), marked_positions_.end());
    std::vector<unsigned int> states;
    states.reserve(marked_positions_.size());
    for (unsigned int position : marked_positions_)
        states.push_back(topological_order_[position]);
    marked_positions_.clear();
    return states;
}

void DelayBisimulate::inherit_from_tau_successors(unsigned int state, bool with_tau)
{
    auto const& transitions = machine_->transitions();
    auto const& events = node_information_[state].events;
    std::vector<AftersSet>& sets = afters_[state];
    unsigned int const own = class_of_state_[state];
    auto const [first, last] = tau_range(state);
    for (unsigned int i = first; i < last; ++i) {
        unsigned int const u = transitions[i].target;
        auto const& successor_events = node_information_[u].events;
        // The successor's events are among the state's, and the tau set comes first in both.
        std::size_t mine = with_tau ? 0 : 1;
        for (std::size_t k = mine; k < successor_events.size(); ++k) {
            while (events[mine] != successor_events[k])
                ++mine;
            for (unsigned int c : afters_[u][k].classes())
                if (k != 0 || c != own)
                    sets[mine].insert(c);
        }
    }
}

void DelayBisimulate::recompute_afters_internal()
{
    std::vector<unsigned int> stack;
    for (unsigned int x : work_queue_) {
        if (mark(x))
            stack.push_back(x);
        for (unsigned int p : visible_predecessors_[x])
            if (mark(p))
                stack.push_back(p);
    }
    while (!stack.empty()) {
        unsigned int const s = stack.back();
        stack.pop_back();
        for (unsigned int p : tau_predecessors_[s])
            if (mark(p))
                stack.push_back(p);
    }

    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    for (unsigned int b : marked_in_topological_order()) {
        std::vector<AftersSet>& sets = afters_[b];
        for (AftersSet& set : sets)
            set.clear();
        unsigned int const own = class_of_state_[b];
        auto const& events = node_information_[b].events;
        std::size_t index = 0;
        for (unsigned int i = offsets[b]; i < offsets[b + 1]; ++i) {
            unsigned int const event = transitions[i].event;
            unsigned int const target_class = class_of_state_[transitions[i].target];
            if (event == TAU && target_class == own)
                continue;
            while (events[index] != event)
                ++index;
            sets[index].insert(target_class);
        }
        inherit_from_tau_successors(b, true);
        sets[0].insert(own);
        if (cancelled())
            return;
    }
}

boost::intrusive_ptr<Machine> DelayBisimulate::construct_machine()
{
    LabelledResult labelled(acceptances_, divergences_);
    MutableEnumeratedMachine* result = labelled.machine.get();
    for (unsigned int k = 0; k < class_count_; ++k)
        result->take_new_node();
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    for (unsigned int s = 0; s < state_count_; ++s) {
        unsigned int const from = class_of_state_[s];
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            unsigned int const to = class_of_state_[transitions[i].target];
            if (transitions[i].event != TAU || from != to)
                result->add_transition(from, transitions[i].event, to);
        }
    }
    for (std::size_t block = 0; block < class_starts_.size(); ++block) {
        unsigned int const first = sorted_states_[class_starts_[block]];
        unsigned int const k = class_of_state_[first];
        if (labelled.with_acceptances != nullptr) {
            auto list = construct_min_accs(static_cast<unsigned int>(block), first);
            labelled.with_acceptances->add_min_acceptances(k, list);
        }
        if (labelled.with_divergences != nullptr && node_information_[first].divergent)
            labelled.with_divergences->mark_as_divergent(k);
    }
    if (state_count_ > 0)
        result->set_enumerated_root(class_of_state_[machine_->enumerated_root_node()]);
    result->finalise();
    accessor_.reset();
    machine_ = nullptr;
    return labelled.machine;
}

std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> DelayBisimulate::construct_min_accs(unsigned int block,
                                                                                            unsigned int) const
{
    auto list = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>();
    unsigned int const end = block + 1 < class_starts_.size() ? class_starts_[block + 1] : state_count_;
    for (unsigned int m = class_starts_[block]; m < end; ++m) {
        accessor_->setup_for_enumerated_node(sorted_states_[m]);
        for (accessor_->reset_min_acceptance(); accessor_->has_current_min_acceptance();
             accessor_->advance_min_acceptance())
            list->push_back(accessor_->current_min_acceptance_copy());
    }
    minimise_acceptance_set(*list);
    return list;
}

void WeakBisimulate::recompute_afters_internal()
{
    // The queued states and everything that reaches them by tau...
    std::vector<unsigned int> pending;
    for (unsigned int x : work_queue_)
        if (mark(x))
            pending.push_back(x);
    std::vector<unsigned int> visible;
    BitSet collected;
    while (!pending.empty()) {
        unsigned int const s = pending.back();
        pending.pop_back();
        for (unsigned int p : tau_predecessors_[s])
            if (mark(p))
                pending.push_back(p);
        for (unsigned int p : visible_predecessors_[s])
            if (!marked_states_.member(p) && !collected.member(p)) {
                collected.insert(p);
                visible.push_back(p);
            }
    }
    // ...then their visible predecessors and everything that reaches those by tau.
    for (unsigned int p : visible)
        if (mark(p))
            pending.push_back(p);
    while (!pending.empty()) {
        unsigned int const s = pending.back();
        pending.pop_back();
        for (unsigned int p : tau_predecessors_[s])
            if (mark(p))
                pending.push_back(p);
    }

    std::vector<unsigned int> const order = marked_in_topological_order();
    for (unsigned int b : order)
        for (AftersSet& set : afters_[b])
            set.clear();
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    // The tau sets: the classes reached by tau*.
    for (unsigned int b : order) {
        unsigned int const own = class_of_state_[b];
        AftersSet& taus = afters_[b][0];
        auto const [first, last] = tau_range(b);
        for (unsigned int i = first; i < last; ++i) {
            unsigned int const u = transitions[i].target;
            if (class_of_state_[u] != own)
                taus.insert(class_of_state_[u]);
            for (unsigned int c : afters_[u][0].classes())
                if (c != own)
                    taus.insert(c);
        }
        if (cancelled())
            return;
    }
    // The visible sets: the classes reached by tau* a tau*.
    for (unsigned int d : order) {
        std::vector<AftersSet>& sets = afters_[d];
        auto const& events = node_information_[d].events;
        std::size_t index = 0;
        for (unsigned int i = offsets[d]; i < offsets[d + 1]; ++i) {
            unsigned int const event = transitions[i].event;
            if (event == TAU)
                continue;
            unsigned int const t = transitions[i].target;
            while (events[index] != event)
                ++index;
            sets[index].insert(class_of_state_[t]);
            for (unsigned int c : afters_[t][0].classes())
                sets[index].insert(c);
        }
        inherit_from_tau_successors(d, false);
        sets[0].insert(class_of_state_[d]);
        if (cancelled())
            return;
    }
}

} // namespace Corvane
