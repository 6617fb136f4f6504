#include "lts/operators/bisimulate.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <utility>

#include <boost/format.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/labelled_result.h"
#include "lts/semantic_model.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/refinement_options.h"
#include "refinement/structural_divergences.h"
#include "runtime/cancellation.h"
#include "runtime/hash.h"
#include "runtime/run_in_parts.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

// Below this many states a bisimulation reads their information on the calling thread alone.
constexpr unsigned int states_per_information_thread = 16384;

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
    properties_ = properties;
    accessor_ = machine->new_enumerated_accessor(properties);
    setup_node_information();
    if (cancelled())
        return nullptr;

    // The states in the order of their information: ranks order them as
    // the information itself does, at the cost of comparing numbers.
    std::vector<unsigned int> const rank = rank_node_information();
    std::sort(sorted_states_.begin(), sorted_states_.end(),
              [&rank](unsigned int a, unsigned int b) { return rank[a] < rank[b]; });
    afters_.assign(state_count_, {});
    class_of_state_.assign(state_count_, 0);
    class_count_ = state_count_ == 0 ? 0 : 1;
    class_starts_.assign(class_count_, 0);
    for (unsigned int s = 0; s < state_count_; ++s)
        afters_[s].resize(node_information_[s].events.size());
    for (unsigned int m = 1; m < state_count_; ++m) {
        unsigned int const state = sorted_states_[m];
        unsigned int const previous = sorted_states_[m - 1];
        if (rank[state] == rank[previous]) {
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

std::vector<unsigned int> Bisimulate::rank_node_information() const
{
    // The hash of each state's information, computed for ranges of states side by side.
    std::vector<std::uint64_t> hashes(state_count_);
    unsigned int const parts =
        std::max(1u, std::min(worker_count_option.value(), state_count_ / states_per_information_thread));
    run_in_parts(parts, [&](unsigned int part) {
        auto const first = static_cast<unsigned int>(std::uint64_t{state_count_} * part / parts);
        auto const last = static_cast<unsigned int>(std::uint64_t{state_count_} * (part + 1) / parts);
        for (unsigned int s = first; s < last; ++s) {
            NodeInformation const& information = node_information_[s];
            std::uint64_t hash =
                hash_bytes(information.events.data(), information.events.size() * sizeof(unsigned int),
                           information.divergent ? 1 : 0);
            for (auto const& acceptance : information.min_acceptances)
                hash = hash * 31 + acceptance->hash_code();
            hashes[s] = hash;
        }
    });
    // The distinct pieces of information, each numbered as it is first met.
    struct Hash {
        std::vector<std::uint64_t> const* hashes;
        std::size_t operator()(unsigned int state) const { return (*hashes)[state]; }
    };
    struct Equal {
        std::vector<NodeInformation> const* information;
        bool operator()(unsigned int a, unsigned int b) const { return (*information)[a] == (*information)[b]; }
    };
    std::unordered_map<unsigned int, unsigned int, Hash, Equal> ids(state_count_, Hash{&hashes},
                                                                   Equal{&node_information_});
    std::vector<unsigned int> firsts;
    std::vector<unsigned int> rank(state_count_);
    for (unsigned int s = 0; s < state_count_; ++s) {
        auto const [place, added] = ids.emplace(s, static_cast<unsigned int>(firsts.size()));
        if (added)
            firsts.push_back(s);
        rank[s] = place->second;
    }
    // Then renumbered in the order of the information.
    std::vector<unsigned int> order(firsts.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](unsigned int a, unsigned int b) {
        return node_information_[firsts[a]] < node_information_[firsts[b]];
    });
    std::vector<unsigned int> rank_of_id(firsts.size());
    for (unsigned int r = 0; r < order.size(); ++r)
        rank_of_id[order[r]] = r;
    for (unsigned int& r : rank)
        r = rank_of_id[r];
    return rank;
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
    // Each state's information is its own: ranges of states are read side by
    // side, each through an accessor of its own.
    unsigned int const parts =
        std::max(1u, std::min(worker_count_option.value(), state_count_ / states_per_information_thread));
    // Each part asks its states' divergence: an explicit input's divergent
    // states are found here on the parts' threads rather than on that of the
    // first part to ask while the others wait. An input that marks its own
    // divergences is asked state by state.
    if (divergences_ && StructuralDivergences::is_plain_table(*machine_))
        machine_->divergence_checker().structure(nullptr, parts);
    run_in_parts(parts, [&](unsigned int part) {
        auto const first = static_cast<unsigned int>(std::uint64_t{state_count_} * part / parts);
        auto const last = static_cast<unsigned int>(std::uint64_t{state_count_} * (part + 1) / parts);
        std::unique_ptr<EnumeratedMachineAccessor> accessor;
        if (acceptances_ || divergences_)
            accessor = machine_->new_enumerated_accessor(properties_);
        for (unsigned int s = first; s < last; ++s) {
            NodeInformation& information = node_information_[s];
            for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                if (information.events.empty() || information.events.back() != transitions[i].event)
                    information.events.push_back(transitions[i].event);
            if (accessor != nullptr) {
                accessor->setup_for_enumerated_node(s);
                if (acceptances_) {
                    for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
                         accessor->advance_min_acceptance())
                        information.min_acceptances.push_back(accessor->current_min_acceptance_copy());
                }
                if (divergences_)
                    information.divergent = accessor->is_divergent(nullptr);
            }
            if (cancelled())
                return;
        }
    });
    if (cancelled())
        return;
    sorted_states_.resize(state_count_);
    for (unsigned int s = 0; s < state_count_; ++s)
        sorted_states_[s] = s;
    create_inverse_transition_map();
}

void StrongBisimulate::create_inverse_transition_map()
{
    auto const& offsets = machine_->state_offsets();
    auto const& transitions = machine_->transitions();
    // Sources come in ascending order, so each list is ascending; a repeat
    // can only follow itself. The lists are counted, then filled in place.
    std::vector<unsigned int> last_source(state_count_, state_count_);
    predecessor_offsets_.assign(std::size_t{state_count_} + 1, 0);
    for (unsigned int s = 0; s < state_count_; ++s)
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
            if (unsigned int const target = transitions[i].target; last_source[target] != s) {
                last_source[target] = s;
                ++predecessor_offsets_[target + 1];
            }
    for (unsigned int s = 0; s < state_count_; ++s)
        predecessor_offsets_[s + 1] += predecessor_offsets_[s];
    predecessor_list_.resize(predecessor_offsets_[state_count_]);
    std::vector<unsigned int> next(predecessor_offsets_.begin(), predecessor_offsets_.end() - 1);
    std::fill(last_source.begin(), last_source.end(), state_count_);
    for (unsigned int s = 0; s < state_count_; ++s)
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
            if (unsigned int const target = transitions[i].target; last_source[target] != s) {
                last_source[target] = s;
                predecessor_list_[next[target]++] = s;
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
        for (std::size_t p = predecessor_offsets_[state]; p < predecessor_offsets_[state + 1]; ++p)
            marked_states_.insert(predecessor_list_[p]);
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
    // Each class is built from its first state, whose transitions go straight
    // into the table: on each of its events, to the classes its afters hold.
    std::vector<unsigned int> first_of_class(class_count_);
    for (unsigned int start : class_starts_)
        first_of_class[class_of_state_[sorted_states_[start]]] = sorted_states_[start];
    result->finalise_state_by_state(
        [this, &first_of_class](unsigned int k, MutableEnumeratedMachine::StateTransitions& list) {
            unsigned int const first = first_of_class[k];
            std::vector<unsigned int> const& events = node_information_[first].events;
            for (std::size_t e = 0; e < events.size(); ++e)
                for (unsigned int target : afters_[first][e].classes())
                    list.emplace_back(events[e], target);
        },
        worker_count_option.value());
    for (std::size_t block = 0; block < class_starts_.size(); ++block) {
        unsigned int const first = sorted_states_[class_starts_[block]];
        unsigned int const k = class_of_state_[first];
        NodeInformation const& information = node_information_[first];
        if (with_acceptances != nullptr) {
            auto list = construct_min_accs(static_cast<unsigned int>(block), first);
            with_acceptances->add_min_acceptances(k, list);
        }
        if (with_divergences != nullptr && information.divergent)
            with_divergences->mark_as_divergent(k);
    }
    if (state_count_ > 0)
        result->set_enumerated_root(class_of_state_[machine_->enumerated_root_node()]);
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
