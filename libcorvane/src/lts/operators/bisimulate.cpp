#include "lts/operators/bisimulate.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <utility>

#include <boost/format.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/labelled_result.h"
#include "lts/semantic_model.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/refinement_options.h"
#include "refinement/structural_divergences.h"
#include "runtime/cancellation.h"
#include "runtime/run_in_parts.h"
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

unsigned int Bisimulate::parts_for(std::size_t states) const
{
    return parts_for_count(states, states_per_thread_, worker_count_option.value());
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
    unsigned int const parts = parts_for(state_count_);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(state_count_, part, parts);
        for (std::size_t s = first; s < last; ++s)
            afters_[s].resize(node_information_[s].events.size());
    });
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
    // Classes are numbered in the order of their blocks so far.
    start_of_class_ = class_starts_;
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
    // The states sorted by their information: a state's rank is the number
    // of distinct pieces of information before its own. Ranges of states are
    // sorted side by side, then merged pairwise, round by round, each merge
    // cut into pieces of its output that threads write side by side. Each
    // state's first two events make a key that orders as they do (an absent
    // event before any), read without following pointers; only states of
    // equal keys compare the rest.
    std::vector<unsigned int> order(state_count_);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::uint64_t> keys(state_count_);
    auto const less = [this, &keys](unsigned int a, unsigned int b) {
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        return node_information_[a] < node_information_[b];
    };
    unsigned int const parts = parts_for(state_count_);
    // Where each part's range begins; that of parts itself is the end.
    auto const bound = [&](unsigned int part) { return part_bounds(state_count_, part, parts).first; };
    run_in_parts(parts, [&](unsigned int part) {
        auto const [begin, end] = part_bounds(state_count_, part, parts);
        for (std::size_t s = begin; s < end; ++s) {
            std::vector<unsigned int> const& events = node_information_[s].events;
            std::uint64_t const first = events.empty() ? 0 : std::uint64_t{events[0]} + 1;
            std::uint64_t const second = events.size() < 2 ? 0 : std::uint64_t{events[1]} + 1;
            keys[s] = first << 32 | second;
        }
        std::sort(order.begin() + begin, order.begin() + end, less);
    });
    if (parts > 1) {
        std::vector<unsigned int> merged(state_count_);
        for (unsigned int width = 1; width < parts; width *= 2) {
            unsigned int const merges = (parts + 2 * width - 1) / (2 * width);
            // Each merge is cut into pieces of equal output, so that the parts' threads share a round's
            // merges (all of them where the merges divide the parts).
            unsigned int const pieces = std::max(1u, parts / merges);
            run_in_parts(merges * pieces, [&](unsigned int task) {
                unsigned int const merge = task / pieces;
                unsigned int const piece = task % pieces;
                unsigned int const* const a = order.data() + bound(2 * width * merge);
                unsigned int const* const b = order.data() + bound(std::min(2 * width * merge + width, parts));
                unsigned int const* const end = order.data() + bound(std::min(2 * width * (merge + 1), parts));
                auto const a_size = static_cast<std::size_t>(b - a);
                auto const b_size = static_cast<std::size_t>(end - b);
                // The number of states of the first range among the first k
                // of the merge as std::merge makes it.
                auto const split = [&](std::size_t k) {
                    std::size_t low = k > b_size ? k - b_size : 0;
                    std::size_t high = std::min(k, a_size);
                    while (low < high) {
                        std::size_t const i = low + (high - low) / 2;
                        if (!less(b[k - i - 1], a[i]))
                            low = i + 1;
                        else
                            high = i;
                    }
                    return low;
                };
                auto const [first, last] = part_bounds(a_size + b_size, piece, pieces);
                std::size_t const i = split(first);
                std::size_t const j = split(last);
                std::merge(a + i, a + j, b + (first - i), b + (last - j),
                           merged.begin() + (a - order.data()) + static_cast<std::ptrdiff_t>(first), less);
            });
            order.swap(merged);
        }
    }
    // Whether each state in order begins a new piece of information, read
    // side by side; then the ranks, each part counting on from the pieces
    // begun before it.
    std::vector<unsigned int> rank(state_count_);
    std::vector<unsigned int> begun(parts, 0);
    std::vector<std::uint8_t> starts(state_count_, 0);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(state_count_, part, parts);
        unsigned int count = 0;
        for (std::size_t m = std::max<std::size_t>(first, 1); m < last; ++m)
            if (less(order[m - 1], order[m])) {
                starts[m] = 1;
                ++count;
            }
        begun[part] = count;
    });
    std::exclusive_scan(begun.begin(), begun.end(), begun.begin(), 0u);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(state_count_, part, parts);
        unsigned int current = begun[part];
        for (std::size_t m = first; m < last; ++m) {
            current += starts[m];
            rank[order[m]] = current;
        }
    });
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
    unsigned int const parts = parts_for(state_count_);
    // Each part asks its states' divergence: an explicit input's divergent
    // states are found here on the parts' threads rather than on that of the
    // first part to ask while the others wait. An input that marks its own
    // divergences is asked state by state.
    if (divergences_ && StructuralDivergences::is_plain_table(*machine_))
        machine_->divergence_checker().structure(nullptr, parts);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(state_count_, part, parts);
        std::unique_ptr<EnumeratedMachineAccessor> accessor;
        if (acceptances_ || divergences_)
            accessor = machine_->new_enumerated_accessor(properties_);
        for (auto s = static_cast<unsigned int>(first); s < last; ++s) {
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
    // Each marked state's sets are its own: ranges of them are filled side by side.
    std::vector<unsigned int> const marked(marked_states_.begin(), marked_states_.end());
    unsigned int const parts = parts_for(marked.size());
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(marked.size(), part, parts);
        for (std::size_t m = first; m < last; ++m) {
            unsigned int const s = marked[m];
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
    });
}

namespace {

// At most this many new blocks a round are put among the old one by one.
constexpr std::size_t few_new_starts = 8;
// Moving this many unmarked states aside in a block costs about as much as sorting one marked state.
constexpr std::size_t unmarked_states_per_marked_state = 32;

} // namespace

bool StrongBisimulate::refine_equivalence_classes()
{
    work_queue_.clear();
    affected_classes_.clear();
    std::size_t marked_count = 0;
    for (unsigned int s : marked_states_) {
        affected_classes_.insert(class_of_state_[s]);
        ++marked_count;
    }
    // The blocks of the affected classes, in their order: found from the
    // classes, not by a walk over every block, as a long chain of states
    // splits few classes a round for as many rounds as it has states.
    std::vector<unsigned int> begins;
    for (unsigned int c : affected_classes_)
        begins.push_back(start_of_class_[c]);
    std::sort(begins.begin(), begins.end());
    std::vector<unsigned int> ends;
    ends.reserve(begins.size());
    std::size_t affected_states = 0;
    for (unsigned int begin : begins) {
        auto const next = std::upper_bound(class_starts_.begin(), class_starts_.end(), begin);
        ends.push_back(next == class_starts_.end() ? state_count_ : *next);
        affected_states += ends.back() - begin;
    }
    if (begins.empty()) {
        marked_states_.clear();
        return false;
    }
    // Each block is sorted and its runs found on its own; the threads take
    // the next unsorted block as they finish one, as blocks differ in size.
    // Threads for the work, mostly sorting the marked states (moving the
    // others aside costs far less each), and no more than there are blocks:
    // a long chain of states splits a class or two a round, for as many
    // rounds as it has states, each round on the calling thread.
    std::vector<Runs> runs(begins.size());
    unsigned int const parts = static_cast<unsigned int>(std::min<std::size_t>(
        parts_for(marked_count + affected_states / unmarked_states_per_marked_state), begins.size()));
    std::atomic<std::size_t> next_block{0};
    run_in_parts(parts, [&](unsigned int) {
        for (std::size_t b = next_block++; b < begins.size(); b = next_block++) {
            unsigned int const marked = sort_block(begins[b], ends[b]);
            runs[b] = find_runs(begins[b], marked, ends[b]);
            if (cancelled())
                return;
        }
    });
    if (cancelled())
        return true;
    marked_states_.clear();
    // The new classes are numbered block by block, in the blocks' order.
    std::vector<unsigned int> first_class(begins.size());
    unsigned int next_class = class_count_;
    for (std::size_t b = 0; b < begins.size(); ++b) {
        first_class[b] = next_class;
        next_class += runs[b].count - 1;
    }
    class_count_ = next_class;
    start_of_class_.resize(class_count_);
    std::vector<std::vector<unsigned int>> queues(parts);
    std::vector<std::vector<unsigned int>> starts(parts);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(begins.size(), part, parts);
        for (std::size_t b = first; b < last; ++b)
            if (runs[b].count > 1)
                split_block(begins[b], ends[b], runs[b], first_class[b], queues[part], starts[part]);
    });
    // The parts' starts follow one another in the blocks' order, so the new
    // starts come ascending: one merge puts them among the old, or, for a
    // few, each goes in its place.
    auto const old_starts = static_cast<std::ptrdiff_t>(class_starts_.size());
    std::size_t new_starts = 0;
    for (unsigned int part = 0; part < parts; ++part) {
        work_queue_.insert(work_queue_.end(), queues[part].begin(), queues[part].end());
        new_starts += starts[part].size();
    }
    if (new_starts <= few_new_starts) {
        for (auto const& part_starts : starts)
            for (unsigned int start : part_starts)
                class_starts_.insert(std::upper_bound(class_starts_.begin(), class_starts_.end(), start), start);
    } else {
        for (auto const& part_starts : starts)
            class_starts_.insert(class_starts_.end(), part_starts.begin(), part_starts.end());
        std::inplace_merge(class_starts_.begin(), class_starts_.begin() + old_starts, class_starts_.end());
    }
    recompute_afters_internal();
    return true;
}

unsigned int StrongBisimulate::sort_block(unsigned int begin, unsigned int end)
{
    auto first = sorted_states_.begin() + begin;
    auto last = sorted_states_.begin() + end;
    auto marked = std::stable_partition(first, last, [this](unsigned int s) { return !marked_states_.member(s); });
    std::sort(marked, last, [this](unsigned int a, unsigned int b) { return compare_equiv_afters(a, b); });
    return static_cast<unsigned int>(marked - sorted_states_.begin());
}

StrongBisimulate::Runs StrongBisimulate::find_runs(unsigned int begin, unsigned int marked, unsigned int end) const
{
    Runs runs;
    runs.marked = marked;
    for (unsigned int start = begin; start < end;) {
        // The unmarked states kept the afters they had when they were last
        // found equal, so they are one run, whose end only the marked can extend.
        unsigned int stop = start == begin && marked > begin ? marked : start + 1;
        while (stop < end && equal_equiv_afters(sorted_states_[stop], sorted_states_[stop - 1]))
            ++stop;
        ++runs.count;
        if (stop - start > runs.longest_end - runs.longest_begin) {
            runs.longest_begin = start;
            runs.longest_end = stop;
        }
        start = stop;
    }
    return runs;
}

void StrongBisimulate::split_block(unsigned int begin, unsigned int end, Runs const& runs, unsigned int first_class,
                                   std::vector<unsigned int>& queue, std::vector<unsigned int>& starts)
{
    unsigned int next_class = first_class;
    // The longest run keeps the block's class.
    start_of_class_[class_of_state_[sorted_states_[runs.longest_begin]]] = runs.longest_begin;
    for (unsigned int m = begin; m < end; ++m) {
        if (m == runs.longest_begin) {
            if (m > begin)
                starts.push_back(m);
            m = runs.longest_end - 1;
            continue;
        }
        unsigned int const state = sorted_states_[m];
        if (m == begin || m == runs.longest_end ||
            (m >= runs.marked && !equal_equiv_afters(state, sorted_states_[m - 1]))) {
            if (m > begin)
                starts.push_back(m);
            start_of_class_[next_class] = m;
            class_of_state_[state] = next_class++;
        } else {
            class_of_state_[state] = class_of_state_[sorted_states_[m - 1]];
        }
        queue.push_back(state);
    }
}

boost::intrusive_ptr<Machine> StrongBisimulate::construct_machine()
{
    // The afters are those of the final classes: each refinement ends by
    // recomputing those of the states it changed.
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
    // The lists are copied side by side, then handed over in the classes' order.
    std::vector<std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>>> lists;
    if (with_acceptances != nullptr) {
        lists.resize(class_starts_.size());
        unsigned int const parts = parts_for(class_starts_.size());
        run_in_parts(parts, [&](unsigned int part) {
            auto const [first, last] = part_bounds(class_starts_.size(), part, parts);
            for (std::size_t block = first; block < last; ++block)
                lists[block] =
                    construct_min_accs(static_cast<unsigned int>(block), sorted_states_[class_starts_[block]]);
        });
    }
    for (std::size_t block = 0; block < class_starts_.size(); ++block) {
        unsigned int const first = sorted_states_[class_starts_[block]];
        unsigned int const k = class_of_state_[first];
        NodeInformation const& information = node_information_[first];
        if (with_acceptances != nullptr)
            with_acceptances->add_min_acceptances(k, lists[block]);
        if (with_divergences != nullptr && information.divergent)
            with_divergences->mark_as_divergent(k);
    }
    if (state_count_ > 0)
        result->set_enumerated_root(class_of_state_[machine_->enumerated_root_node()]);
    accessor_.reset();
    machine_ = nullptr;
    // Each state's information and afters hold allocations of their own:
    // released on the workers, where one thread alone takes as long as
    // building the quotient.
    unsigned int const parts = parts_for(state_count_);
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(state_count_, part, parts);
        for (std::size_t s = first; s < last; ++s) {
            node_information_[s] = NodeInformation();
            std::vector<AftersSet>().swap(afters_[s]);
        }
    });
    std::vector<NodeInformation>().swap(node_information_);
    std::vector<std::vector<AftersSet>>().swap(afters_);
    return labelled.machine;
}

std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> StrongBisimulate::construct_min_accs(unsigned int,
                                                                                             unsigned int state) const
{
    return std::make_unique<std::vector<boost::shared_ptr<BitSet>>>(node_information_[state].min_acceptances);
}

} // namespace Corvane
