#include "lts/operators/bisimulate.h"

#include <algorithm>
#include <utility>

#include <boost/format.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/labelled_result.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

bool acceptance_lists_equal(std::vector<boost::shared_ptr<BitSet>> const& a,
                            std::vector<boost::shared_ptr<BitSet>> const& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto const& x, auto const& y) { return *x == *y; });
}

bool acceptance_list_less(std::vector<boost::shared_ptr<BitSet>> const& a,
                          std::vector<boost::shared_ptr<BitSet>> const& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](auto const& x, auto const& y) { return *x < *y; });
}

} // namespace

bool operator==(Bisimulate::NodeInformation const& a, Bisimulate::NodeInformation const& b)
{
    return a.events == b.events && a.divergent == b.divergent &&
           acceptance_lists_equal(a.min_acceptances, b.min_acceptances);
}

bool operator<(Bisimulate::NodeInformation const& a, Bisimulate::NodeInformation const& b)
{
    if (a.events != b.events)
        return a.events < b.events;
    if (a.divergent != b.divergent)
        return !a.divergent;
    return acceptance_list_less(a.min_acceptances, b.min_acceptances);
}

void Bisimulate::AftersSet::insert(unsigned int equivalence_class)
{
    auto place = std::lower_bound(classes_.begin(), classes_.end(), equivalence_class);
    if (place == classes_.end() || *place != equivalence_class)
        classes_.insert(place, equivalence_class);
}

Bisimulate::~Bisimulate() = default;

bool Bisimulate::cancelled() const
{
    return canceller_ != nullptr && canceller_->cancelled();
}

boost::intrusive_ptr<Machine> Bisimulate::bisimulate(TabularEnumeratedMachine* machine)
{
    machine_ = machine;
    state_count_ = machine->state_count();
    Machine::Properties const model_properties = model().properties();
    Machine::Properties properties = Machine::transitions_property;
    if ((model_properties & Machine::divergences_property) != 0 && machine->has_divergence_markings()) {
        divergences_ = acceptances_ = true;
        properties = 7;
    } else {
        divergences_ = false;
        acceptances_ =
            (model_properties & Machine::min_acceptances_property) != 0 && !machine->initials_are_min_acceptances();
        if (acceptances_)
            properties = 3;
    }
    accessor_ = machine->new_enumerated_accessor(properties);
    setup_node_information();
    if (cancelled())
        return nullptr;

    std::sort(sorted_states_.begin(), sorted_states_.end(),
              [this](unsigned int a, unsigned int b) { return node_information_[a] < node_information_[b]; });
    afters_.assign(state_count_, {});
    class_of_state_.assign(state_count_, 0);
    class_count_ = state_count_ == 0 ? 0 : 1;
    class_starts_.assign(class_count_, 0);
    for (unsigned int s = 0; s < state_count_; ++s)
        afters_[s].resize(node_information_[s].events.size());
    for (unsigned int m = 1; m < state_count_; ++m) {
        unsigned int const state = sorted_states_[m];
        unsigned int const previous = sorted_states_[m - 1];
        if (node_information_[state] == node_information_[previous]) {
            class_of_state_[state] = class_of_state_[previous];
        } else {
            class_starts_.push_back(m);
            class_of_state_[state] = class_count_++;
        }
    }
    if (cancelled())
        return nullptr;

    recompute_afters();
    while (class_count_ < state_count_) {
        task()->set_status_line(boost::format("Constructed %i equivalence classes") % class_count_);
        if (cancelled())
            return nullptr;
        if (!refine_equivalence_classes() || class_count_ >= state_count_)
            break;
    }
    task()->set_status_line(boost::format("Reduced %i states to %i equivalence classes") % state_count_ % class_count_);
    if (cancelled())
        return nullptr;
    return construct_machine();
}

std::unique_ptr<InterMachineNodeRelation> Bisimulate::create_enumerated_node_map(boost::intrusive_ptr<Machine> const&)
{
    auto relation = std::make_unique<InterMachineEnumeratedNodeRelation>();
    for (std::size_t block = 0; block < class_starts_.size(); ++block) {
        unsigned int const end = block + 1 < class_starts_.size() ? class_starts_[block + 1] : state_count_;
        for (unsigned int m = class_starts_[block]; m < end; ++m)
            relation->insert(class_of_state_[sorted_states_[m]], sorted_states_[m]);
    }
    return relation;
}

boost::intrusive_ptr<Machine> StrongBisimulate::execute_on_enumerated(TabularEnumeratedMachine* machine, bool,
                                                                      Canceller* canceller)
{
    canceller_ = canceller;
    return bisimulate(machine);
}

void StrongBisimulate::setup_node_information()
{
    node_information_.assign(state_count_, {});
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    for (unsigned int s = 0; s < state_count_; ++s) {
        std::vector<unsigned int>& events = node_information_[s].events;
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            if (events.empty() || events.back() != transitions[i].event)
                events.push_back(transitions[i].event);
            if (cancelled())
                return;
        }
    }
    if (acceptances_ || divergences_) {
        for (unsigned int s = 0; s < state_count_; ++s) {
            accessor_->setup_for_enumerated_node(s);
            NodeInformation& information = node_information_[s];
            if (acceptances_) {
                for (accessor_->reset_min_acceptance(); accessor_->has_current_min_acceptance();
                     accessor_->advance_min_acceptance())
                    information.min_acceptances.push_back(accessor_->current_min_acceptance_copy());
            }
            if (divergences_)
                information.divergent = accessor_->is_divergent(nullptr);
        }
    }
    sorted_states_.resize(state_count_);
    for (unsigned int s = 0; s < state_count_; ++s)
        sorted_states_[s] = s;
    create_inverse_transition_map();
}

void StrongBisimulate::create_inverse_transition_map()
{
    predecessors_.assign(state_count_, {});
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    // Sources come in ascending order, so each list is ascending; a repeat can only follow itself.
    for (unsigned int s = 0; s < state_count_; ++s)
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            std::vector<unsigned int>& list = predecessors_[transitions[i].target];
            if (list.empty() || list.back() != s)
                list.push_back(s);
        }
}

void StrongBisimulate::recompute_afters()
{
    for (unsigned int s = 0; s < state_count_; ++s)
        work_queue_.push_back(s);
    recompute_afters_internal();
}

void StrongBisimulate::recompute_afters_internal()
{
    for (unsigned int state : work_queue_)
        for (unsigned int predecessor : predecessors_[state])
            marked_states_.insert(predecessor);
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    for (unsigned int s : marked_states_) {
        std::vector<AftersSet>& sets = afters_[s];
        for (AftersSet& set : sets)
            set.clear();
        std::size_t index = 0;
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            if (i > offsets[s] && transitions[i].event != transitions[i - 1].event)
                ++index;
            sets[index].insert(class_of_state_[transitions[i].target]);
        }
        if (cancelled())
            return;
    }
}

bool StrongBisimulate::refine_equivalence_classes()
{
    work_queue_.clear();
    affected_classes_.clear();
    for (unsigned int s : marked_states_)
        affected_classes_.insert(class_of_state_[s]);
    std::vector<unsigned int> const blocks = class_starts_;
    auto block_end = [&](std::size_t b) { return b + 1 < blocks.size() ? blocks[b + 1] : state_count_; };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!affected_classes_.member(class_of_state_[sorted_states_[blocks[b]]]))
            continue;
        sort_block(blocks[b], block_end(b));
        if (cancelled())
            return true;
    }
    marked_states_.clear();
    bool const any_affected = !affected_classes_.empty();
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (affected_classes_.member(class_of_state_[sorted_states_[blocks[b]]]))
            split_block(blocks[b], block_end(b));
    if (!any_affected)
        return false;
    std::sort(class_starts_.begin(), class_starts_.end());
    recompute_afters_internal();
    return true;
}

void StrongBisimulate::sort_block(unsigned int begin, unsigned int end)
{
    auto first = sorted_states_.begin() + begin;
    auto last = sorted_states_.begin() + end;
    auto marked = std::stable_partition(first, last, [this](unsigned int s) { return !marked_states_.member(s); });
    std::sort(marked, last, [this](unsigned int a, unsigned int b) { return compare_equiv_afters(a, b); });
}

void StrongBisimulate::split_block(unsigned int begin, unsigned int end)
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
        open_new_classes(begin, run_begin);
    }
    if (run_end < end) {
        class_starts_.push_back(run_end);
        open_new_classes(run_end, end);
    }
}

void StrongBisimulate::open_new_classes(unsigned int begin, unsigned int end)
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

boost::intrusive_ptr<Machine> StrongBisimulate::construct_machine()
{
    recompute_afters_internal();
    LabelledResult labelled(acceptances_, divergences_);
    MutableEnumeratedMachine* result = labelled.machine.get();
    EnumeratedMachineWithAcceptances* with_acceptances = labelled.with_acceptances;
    EnumeratedMachineWithDivergences* with_divergences = labelled.with_divergences;
    for (unsigned int k = 0; k < class_count_; ++k)
        result->take_new_node();
    for (std::size_t block = 0; block < class_starts_.size(); ++block) {
        unsigned int const first = sorted_states_[class_starts_[block]];
        unsigned int const k = class_of_state_[first];
        NodeInformation const& information = node_information_[first];
        for (std::size_t e = 0; e < information.events.size(); ++e)
            for (unsigned int target : afters_[first][e].classes())
                result->add_transition(k, information.events[e], target);
        if (with_acceptances != nullptr) {
            auto list = construct_min_accs(static_cast<unsigned int>(block), first);
            with_acceptances->add_min_acceptances(k, list);
        }
        if (with_divergences != nullptr && information.divergent)
            with_divergences->mark_as_divergent(k);
    }
    if (state_count_ > 0)
        result->set_enumerated_root(class_of_state_[machine_->enumerated_root_node()]);
    result->finalise();
    accessor_.reset();
    machine_ = nullptr;
    return labelled.machine;
}

std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> StrongBisimulate::construct_min_accs(unsigned int,
                                                                                             unsigned int state) const
{
    return std::make_unique<std::vector<boost::shared_ptr<BitSet>>>(node_information_[state].min_acceptances);
}

} // namespace Corvane
