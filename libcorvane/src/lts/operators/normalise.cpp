#include "lts/operators/normalise.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <boost/core/noinit_adaptor.hpp>
#include <boost/endian/conversion.hpp>
#include <boost/format.hpp>
#include <sparsehash/dense_hash_map>

#include "lts/events.h"
#include "lts/enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/depth_first_lookahead.h"
#include "lts/operators/labelled_result.h"
#include "lts/operators/marked_states.h"
#include "lts/operators/tau_closure_team.h"
#include "lts/operators/tau_targets.h"
#include "lts/semantic_model.h"
#include "lts/tabular_enumerated_machine.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/structural_divergences.h"
#include "refinement/refinement_options.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/run_in_parts.h"
#include "runtime/safe_memory_resource.h"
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

std::size_t& smallest_team_closure()
{
    static std::size_t states = 0;
    return states;
}

namespace {

constexpr unsigned int normalise_status_interval = 1000;
// Sets the calling thread expands alone before helpers start: a set may stand for many states.
constexpr std::uint32_t expansions_before_helpers = 16;
// States whose table rows are fetched together.
constexpr std::size_t prefetch_batch = 32;
// A closure from at least this many states (and a 64th of the input, so
// that passing over the marks costs no more than following the states) is
// swept in the order of the input's table rather than searched.
constexpr std::size_t smallest_swept_closure = 256;
// A closure is handed to a team once it has this many states per worker,
// and a 64th of the input, so that reading its marks off costs no more than
// finding them.
constexpr std::size_t team_closure_per_worker = 4096;
// Below this many input states their labels are read on the calling thread alone.
constexpr unsigned int states_per_labelling_thread = 16384;
// The input states whose labels are read between two looks at the canceller.
constexpr unsigned int states_between_cancel_checks = 4096;

using StateList = std::vector<unsigned int>;
using AcceptanceList = std::vector<boost::shared_ptr<BitSet>>;

// What normalisation needs of each input state, read once through the input's
// accessors and shared by every thread: its minimal acceptances, as the ids
// of distinct sets, and whether it diverges. The reading stops when the
// canceller is cancelled, and the labels are then incomplete.
class InputLabels {
public:
    // The input's tau targets spare the divergence search a reading of its table.
    InputLabels(TabularEnumeratedMachine const& input, TauTargets const& tau, Machine::Properties properties,
                bool acceptances, bool divergences, unsigned int threads, Canceller* canceller)
        : acceptances_(acceptances), divergences_(divergences)
    {
        if (!acceptances && !divergences)
            return;
        unsigned int const states = input.state_count();
        unsigned int const chunks = parts_for_count(states, states_per_labelling_thread, threads);
        std::vector<Chunk> parts(chunks);
        if (divergences) {
            divergent_.assign(states, 0);
            // An explicit input's divergent states are found for every
            // accessor on the first question: found here on the chunks'
            // threads rather than on that of the first chunk to ask.
            if (StructuralDivergences::is_plain_table(input) &&
                input.divergence_checker().structure(canceller, chunks, &tau) == nullptr) {
                complete_ = false;
                return;
            }
        }
        std::atomic<bool> stopped{false};
        auto const read = [&](unsigned int c) {
            unsigned int const first = static_cast<unsigned int>(std::uint64_t{states} * c / chunks);
            unsigned int const last = static_cast<unsigned int>(std::uint64_t{states} * (c + 1) / chunks);
            if (!read_chunk(input, properties, first, last, parts[c], canceller))
                stopped.store(true, std::memory_order_relaxed);
        };
        run_in_parts(chunks, read);
        // A divergence search that the canceller stopped gives no answer to trust.
        if (stopped.load(std::memory_order_relaxed) || (canceller != nullptr && canceller->cancelled())) {
            complete_ = false;
            return;
        }
        if (acceptances)
            merge(parts, states);
    }

    // False when the canceller stopped the reading: the labels are then not to be used.
    bool complete() const { return complete_; }

    bool divergent(unsigned int state) const { return divergent_[state] != 0; }
    bool any_divergent(StateList const& states) const
    {
        return std::any_of(states.begin(), states.end(), [this](unsigned int s) { return divergent_[s] != 0; });
    }

    std::size_t acceptance_count() const { return sets_.size(); }
    // The ids of the state's minimal acceptances.
    std::uint32_t const* acceptances_begin(unsigned int state) const { return ids_.data() + offsets_[state]; }
    std::uint32_t const* acceptances_end(unsigned int state) const { return ids_.data() + offsets_[state + 1]; }
    boost::shared_ptr<BitSet> const& acceptance(std::uint32_t id) const { return sets_[id]; }

private:
    struct SetHash {
        std::size_t operator()(BitSet const& set) const
        {
            unsigned int words = set.word_count();
            while (words > 0 && set.words()[words - 1] == 0)
                --words;
            return hash_bytes(set.words(), std::size_t{words} * sizeof(unsigned long));
        }
    };
    using SetIds = std::unordered_map<BitSet, std::uint32_t, SetHash>;

    // The acceptances of a range of states, with ids of the range's own.
    struct Chunk {
        std::vector<std::uint32_t> counts;
        std::vector<std::uint32_t> ids;
        std::vector<boost::shared_ptr<BitSet>> sets;
    };

    // False when the canceller stopped it before the range's end.
    bool read_chunk(TabularEnumeratedMachine const& input, Machine::Properties properties, unsigned int first,
                    unsigned int last, Chunk& chunk, Canceller* canceller)
    {
        std::unique_ptr<EnumeratedMachineAccessor> accessor = input.new_enumerated_accessor(properties);
        SetIds ids;
        for (unsigned int state = first; state < last; ++state) {
            if ((state - first) % states_between_cancel_checks == 0 && canceller != nullptr &&
                canceller->cancelled())
                return false;
            accessor->setup_for_enumerated_node(state);
            if (acceptances_) {
                std::uint32_t count = 0;
                for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
                     accessor->advance_min_acceptance(), ++count) {
                    auto [place, added] =
                        ids.emplace(accessor->current_min_acceptance(), static_cast<std::uint32_t>(chunk.sets.size()));
                    if (added)
                        chunk.sets.push_back(accessor->current_min_acceptance_copy());
                    chunk.ids.push_back(place->second);
                }
                chunk.counts.push_back(count);
            }
            if (divergences_)
                divergent_[state] = accessor->is_divergent(canceller) ? 1 : 0;
        }
        return true;
    }

    // One numbering of the distinct sets for all states: that of a pass over
    // the chunks' sets in order that gives each set not met before the next
    // number. The chunks' threads tell the sets apart, each taking the sets
    // whose hashes fall to it and finding for each the first set equal to
    // it; the numbers are then dealt in order, and each chunk's lists are
    // renumbered into their place side by side.
    void merge(std::vector<Chunk>& parts, unsigned int states)
    {
        auto const chunks = static_cast<unsigned int>(parts.size());
        // Where each chunk's sets, ids and states start.
        std::vector<std::size_t> set_starts(chunks + 1, 0);
        std::vector<std::size_t> id_starts(chunks + 1, 0);
        std::vector<std::size_t> state_starts(chunks + 1, 0);
        for (unsigned int c = 0; c < chunks; ++c) {
            set_starts[c + 1] = set_starts[c] + parts[c].sets.size();
            id_starts[c + 1] = id_starts[c] + parts[c].ids.size();
            state_starts[c + 1] = state_starts[c] + parts[c].counts.size();
        }
        // The place of the first set equal to each, in the chunks' sets one
        // after another, and then in its place the set's number.
        std::size_t const set_count = set_starts.back();
        std::vector<std::uint32_t> numbers(set_count);
        {
            std::vector<BitSet const*> sets(set_count);
            std::vector<std::size_t> hashes(set_count);
            run_in_parts(chunks, [&](unsigned int c) {
                for (std::size_t i = 0; i < parts[c].sets.size(); ++i) {
                    sets[set_starts[c] + i] = parts[c].sets[i].get();
                    hashes[set_starts[c] + i] = SetHash()(*parts[c].sets[i]);
                }
            });
            auto const hash = [&hashes](std::uint32_t place) { return hashes[place]; };
            auto const equal = [&sets](std::uint32_t a, std::uint32_t b) { return *sets[a] == *sets[b]; };
            run_in_parts(chunks, [&](unsigned int share) {
                std::unordered_set<std::uint32_t, decltype(hash), decltype(equal)> met(0, hash, equal);
                for (std::size_t place = 0; place < set_count; ++place)
                    if ((hashes[place] >> 32) % chunks == share)
                        numbers[place] = *met.insert(static_cast<std::uint32_t>(place)).first;
            });
        }
        // A first set comes before the others equal to it, and is numbered before them.
        for (unsigned int c = 0; c < chunks; ++c) {
            for (std::size_t i = 0; i < parts[c].sets.size(); ++i) {
                std::size_t const place = set_starts[c] + i;
                if (numbers[place] == place) {
                    numbers[place] = static_cast<std::uint32_t>(sets_.size());
                    sets_.push_back(std::move(parts[c].sets[i]));
                } else {
                    numbers[place] = numbers[numbers[place]];
                }
            }
        }
        ids_.resize(id_starts.back());
        offsets_.resize(std::size_t{states} + 1);
        offsets_[0] = 0;
        run_in_parts(chunks, [&](unsigned int c) {
            Chunk& chunk = parts[c];
            std::uint32_t* id = ids_.data() + id_starts[c];
            std::uint32_t const* const number = numbers.data() + set_starts[c];
            for (std::uint32_t local : chunk.ids)
                *id++ = number[local];
            auto offset = static_cast<std::uint32_t>(id_starts[c]);
            std::uint32_t* end = offsets_.data() + state_starts[c] + 1;
            for (std::uint32_t count : chunk.counts)
                *end++ = offset += count;
            chunk = Chunk();
        });
    }

    bool const acceptances_;
    bool const divergences_;
    bool complete_ = true;
    std::vector<std::uint8_t> divergent_;
    // Left unwritten when made: the chunks' threads write every word, touching their pages first.
    using Words = std::vector<std::uint32_t, boost::noinit_adaptor<std::allocator<std::uint32_t>>>;
    Words offsets_;
    Words ids_;
    std::vector<boost::shared_ptr<BitSet>> sets_;
};

// What normalisation keeps of a set of input states: the packed set (owned by
// the set table), whether it diverges, and once expanded its minimal
// acceptances.
struct SetRecord {
    PackedIntSet const* set = nullptr;
    bool divergent = false;
    std::unique_ptr<AcceptanceList> acceptances;
};

using Lookahead = DepthFirstLookahead<SetRecord>;
using Record = Lookahead::Record;

// The sets met so far, for any number of threads: packed sets keyed by their
// content, each with its record's id, in shards under locks of their own. The
// table owns the packed sets: each thread's copies are cut from blocks of its
// own, which no other thread allocates from, and which go all at once with
// the table, rather than one set at a time into the heaps of the threads
// that made them.
class SetTable {
public:
    explicit SetTable(unsigned int threads) : shards_(16 * std::max(1u, threads)), stores_(std::max(1u, threads))
    {
        for (Shard& shard : shards_)
            shard.map.set_empty_key(Key{nullptr, 0});
    }

    SetTable(SetTable const&) = delete;
    SetTable& operator=(SetTable const&) = delete;

    // The id of the set equal to the probe (whose content hash is given);
    // when there is none, a copy of the probe is entered with the id that
    // make_record(copy) returns, the copy made in the blocks of the given
    // thread: below the threads the table was made for, and each used by one
    // thread at a time. The second value says whether it was entered.
    template <class MakeRecord>
    std::pair<std::uint32_t, bool> lookup_or_insert(unsigned int thread, PackedIntSet const& probe,
                                                    std::uint64_t hash, MakeRecord make_record)
    {
        Shard& shard = shards_[(hash >> 32) % shards_.size()];
        std::lock_guard<std::mutex> lock(shard.mutex);
        auto found = shard.map.find(Key{&probe, hash});
        if (found != shard.map.end())
            return {found->second, false};
        std::size_t const bytes = sizeof(PackedIntSet) + probe.byte_length;
        auto* copy = static_cast<PackedIntSet*>(stores_[thread].blocks.allocate(bytes, alignof(PackedIntSet)));
        std::memcpy(copy, &probe, bytes);
        std::uint32_t const id = make_record(copy);
        shard.map.insert({Key{copy, hash}, id});
        return {id, true};
    }

private:
    struct Key {
        PackedIntSet const* set;
        std::uint64_t hash;
    };
    struct KeyHash {
        std::size_t operator()(Key const& key) const { return key.hash; }
    };
    struct KeyEqual {
        bool operator()(Key const& a, Key const& b) const
        {
            return a.set == b.set || (a.hash == b.hash && eq_packed_int_sets()(a.set, b.set));
        }
    };
    struct alignas(64) Shard {
        std::mutex mutex;
        google::dense_hash_map<Key, std::uint32_t, KeyHash, KeyEqual> map;
    };

    // A thread's blocks, on a cache line of its own; the first is made for the thread's first copy.
    struct alignas(64) Store {
        std::pmr::monotonic_buffer_resource blocks{first_block_bytes, safe_memory_resource()};
    };
    static constexpr std::size_t first_block_bytes = 16384;

    std::vector<Shard> shards_;
    std::vector<Store> stores_;
};

// One subset construction. The result is a divergence machine, an acceptance
// machine or a plain one, as the model needs. The calling thread takes the
// sets from the work stack and numbers them in the order of a construction
// on one thread, while helpers expand the sets found so far ahead of it
// (DepthFirstLookahead); the expansion of a set (its successor set on each
// event with its tau closure, and its minimal acceptances) reads the input's
// table and the labels read once for each input state.
class SubsetConstruction {
public:
    SubsetConstruction(TabularEnumeratedMachine& input, Machine::Properties properties, Task* task,
                       InterMachineEnumeratedNodeRelation* relation, unsigned int threads, Canceller* canceller)
        : offsets_(input.state_offsets().data()), transitions_(input.transitions().data()),
          state_count_(input.state_count()),
          tau_(transitions_, offsets_, state_count_, std::max(1u, threads)),
          acceptances_((properties & Machine::min_acceptances_property) != 0),
          divergences_((properties & Machine::divergences_property) != 0),
          threads_(std::max(1u, threads)),
          labels_(input, tau_, properties, acceptances_, divergences_, threads_, canceller),
          labelled_(acceptances_, divergences_),
          result_(labelled_.machine.get()), packer_(static_cast<int>(std::max(1u, input.state_count()))),
          value_bytes_(packer_.bytes_per_value()),
          team_threshold_(threads_ == 1                ? std::numeric_limits<std::size_t>::max()
                          : smallest_team_closure() > 0 ? smallest_team_closure()
                                                        : std::max(team_closure_per_worker * threads_,
                                                                   std::size_t{state_count_} / 64)),
          sets_(threads_), team_threads_(threads_), team_parts_(threads_), task_(task), relation_(relation),
          canceller_(canceller)
    {
        for (unsigned int t = 0; t < threads_; ++t)
            contexts_.push_back(std::make_unique<ThreadContext>());
        lookahead_ = std::make_unique<Lookahead>(
            threads_, expansions_before_helpers, [this](unsigned int thread, Record& record) { expand(thread, record); },
            canceller);
    }

    // Null when cancelled.
    boost::intrusive_ptr<MutableEnumeratedMachine> run(unsigned int root)
    {
        if (!labels_.complete())
            return nullptr;
        ThreadContext& main = *contexts_[0];
        tau_closure(main, &root, &root + 1, main.closure);
        std::vector<std::uint32_t> stack;
        if (divergences_ && labels_.any_divergent(main.closure)) {
            result_->set_enumerated_root(divergent_state());
            relate(divergent_state_, main.closure);
        } else {
            std::uint32_t const id = intern(0, main.closure, false);
            result_->set_enumerated_root(number(id, stack));
        }
        unsigned int popped = 0;
        while (!stack.empty() && !cancelled()) {
            std::uint32_t const id = stack.back();
            stack.pop_back();
            if (popped % normalise_status_interval == 0)
                task_->set_status_line(boost::format("Constructed %i states") % popped);
            ++popped;
            Record& record = lookahead_->expanded_record(id);
            unsigned int const state = lookahead_->number_of(id);
            if (relation_ != nullptr)
                relate(state, members_of(*record.payload.set, members_));
            for (std::uint32_t i = 0; i < record.successor_count && !cancelled(); ++i) {
                std::uint32_t const successor = record.successor_id(i);
                Record& target = lookahead_->record(successor);
                if (target.payload.divergent) {
                    relate_divergent_states(*target.payload.set);
                    divergent_state();
                } else {
                    number(successor, stack);
                }
            }
        }
        if (cancelled())
            return nullptr;
        lookahead_->finish();
        if (acceptances_)
            add_acceptances();
        add_transitions();
        task_->set_status_line(boost::format("Normalised to %i states") % result_->state_count());
        return labelled_.machine;
    }

private:
    // What each thread works with.
    struct ThreadContext {
        // A bit per input state each, all clear between closures.
        std::vector<std::uint64_t> visited;
        std::vector<std::uint64_t> swept;
        // A bit per word of the visited bits, and a bit per word of those:
        // set for the words a small closure marks, all clear between closures.
        std::vector<std::uint64_t> marked_words;
        std::vector<std::uint64_t> marked_groups;
        StateList members;
        StateList targets;
        // The visible transitions of the set being expanded, as (event, target), in the order read.
        std::vector<std::pair<unsigned int, unsigned int>> visible;
        StateList closure;
        // The states a closure finds, with room for found_room of them,
        // grown as the closures need.
        std::unique_ptr<unsigned int[]> found;
        std::size_t found_room = 0;
        StateList stack;
        // The visible events of the set's states, ascending, with the
        // number of their transitions, then where their targets start in
        // the targets.
        std::vector<std::pair<unsigned int, unsigned int>> events;
        // The place of each event in the events while a set is expanded,
        // no_slot for the others.
        std::vector<std::uint32_t> event_slots;
        // The packed form of the set being looked up.
        std::vector<std::uint64_t> probe;
        // The acceptance ids met in the current set have the current mark.
        std::vector<std::uint32_t> acceptance_marks;
        std::uint32_t mark = 0;
    };

    static constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

    bool cancelled() const { return canceller_ != nullptr && canceller_->cancelled(); }

    unsigned int divergent_state()
    {
        if (!divergent_state_made_) {
            divergent_state_ = result_->create_node();
            ids_.push_back(Lookahead::unnumbered);
            labelled_.with_divergences->mark_as_divergent(divergent_state_);
            divergent_state_made_ = true;
        }
        return divergent_state_;
    }

    // The result state of a set that does not diverge, made (and pushed)
    // when the set is met for the first time.
    unsigned int number(std::uint32_t id, std::vector<std::uint32_t>& stack)
    {
        if (lookahead_->numbered(id))
            return lookahead_->number_of(id);
        unsigned int const number = result_->create_node();
        lookahead_->set_number(id, number);
        ids_.push_back(id);
        stack.push_back(id);
        return number;
    }

    // Every result state's minimal acceptances, taken from its set's record
    // (none for the divergent state), in the order of the states, so that
    // each list goes to the end of the result's table as it is.
    void add_acceptances()
    {
        for (unsigned int state = 0; state < ids_.size(); ++state) {
            if (ids_[state] == Lookahead::unnumbered)
                labelled_.with_acceptances->add_min_acceptances(state, AcceptanceList());
            else
                labelled_.with_acceptances->add_min_acceptances(state,
                                                                lookahead_->record(ids_[state]).payload.acceptances);
        }
    }

    // Every result state's transitions straight into the result's table, on
    // the workers: those of a set's record, to the numbers of its successors
    // or to the divergent state.
    void add_transitions()
    {
        result_->finalise_state_by_state(
            [this](unsigned int state, MutableEnumeratedMachine::StateTransitions& transitions) {
                if (ids_[state] == Lookahead::unnumbered)
                    return;
                Record const& record = lookahead_->record(ids_[state]);
                for (std::uint32_t i = 0; i < record.successor_count; ++i) {
                    std::uint32_t const id = record.successor_id(i);
                    transitions.emplace_back(record.successor_event(i), lookahead_->record(id).payload.divergent
                                                                            ? divergent_state_
                                                                            : lookahead_->number_of(id));
                }
            },
            threads_,
            [this](unsigned int state) {
                return ids_[state] == Lookahead::unnumbered ? 0u : lookahead_->record(ids_[state]).successor_count;
            });
        std::vector<std::uint32_t>().swap(ids_);
    }

    StateList& members_of(PackedIntSet const& set, StateList& members) const
    {
        VariableSizedPackedIntArray reader = packer_;
        reader.set_array(const_cast<unsigned char*>(set.values()));
        members.resize(set.count);
        for (std::uint32_t i = 0; i < set.count; ++i)
            members[i] = reader.read_field(static_cast<int>(i));
        return members;
    }

    // The thread's probe, sized and headed for a set of count states.
    PackedIntSet* start_probe(ThreadContext& context, std::size_t count)
    {
        std::uint32_t const bytes = packer_.required_array_size(static_cast<int>(count));
        // Room for the four bytes the last value's store writes.
        context.probe.resize((sizeof(PackedIntSet) + bytes + sizeof(std::uint32_t) + 7) / 8);
        auto* probe = reinterpret_cast<PackedIntSet*>(context.probe.data());
        probe->count = static_cast<std::uint32_t>(count);
        probe->byte_length = bytes;
        return probe;
    }

    // The id of the set's record, made when the set is new.
    std::uint32_t intern(unsigned int thread, StateList const& set, bool divergent)
    {
        ThreadContext& context = *contexts_[thread];
        PackedIntSet* const probe = start_probe(context, set.size());
        // The packer's little-endian fields of value_bytes_ bytes each, each
        // written as a whole word whose high bytes the next value overwrites.
        unsigned char* field = probe->values();
        for (unsigned int value : set) {
            std::uint32_t const word = boost::endian::native_to_little(static_cast<std::uint32_t>(value));
            std::memcpy(field, &word, sizeof word);
            field += value_bytes_;
        }
        return intern_probe(thread, divergent);
    }

    // The id of the record of the set packed in the thread's probe, made when the set is new.
    std::uint32_t intern_probe(unsigned int thread, bool divergent)
    {
        auto* probe = reinterpret_cast<PackedIntSet*>(contexts_[thread]->probe.data());
        std::uint64_t const hash = hash_packed_int_set()(probe);
        auto const [id, inserted] = sets_.lookup_or_insert(thread, *probe, hash, [&](PackedIntSet const* copy) {
            Record& record = lookahead_->provisional(thread, !divergent);
            record.payload.set = copy;
            record.payload.divergent = divergent;
            record.payload.acceptances.reset();
            return lookahead_->provisional_id(thread);
        });
        if (inserted)
            lookahead_->commit(thread);
        return id;
    }

    // Every input state reachable by tau from the given states (in any
    // order, repeats allowed), ascending.
    void tau_closure(ThreadContext& context, unsigned int const* first, unsigned int const* last, StateList& closure)
    {
        if (context.visited.empty())
            context.visited.assign(std::size_t{state_count_} / 64 + 1, 0);
        auto const count = static_cast<std::size_t>(last - first);
        if (count >= smallest_swept_closure && count >= state_count_ / 64) {
            swept_tau_closure(context, first, last, closure);
            return;
        }
        // The states found, in the order found, each once: written through
        // a pointer, with room made for a whole batch of rows at a time.
        unsigned int* found = make_found_room(context, 0, count);
        std::uint64_t* const visited = context.visited.data();
        unsigned int* end = std::copy_if(first, last, found, [visited](unsigned int state) { return visit(visited, state); });
        // Breadth first, a batch of states at a time, so that the table rows
        // of a batch are fetched together; handed to a team once large.
        std::array<unsigned int, prefetch_batch> rows;
        for (unsigned int* next = tau_.empty() ? end : found; next != end;) {
            if (static_cast<std::size_t>(end - found) >= team_threshold_) {
                if (TauClosureTeamClaim const claim; claim) {
                    hand_to_team(context, found, next, end, closure);
                    return;
                }
            }
            unsigned int* batch_end = next + std::min<std::ptrdiff_t>(end - next, prefetch_batch);
            std::size_t const used = static_cast<std::size_t>(end - found);
            std::size_t const targets = fetch_tau_rows(next, batch_end, rows.data());
            if (used + targets > context.found_room) {
                unsigned int* const moved = make_found_room(context, used, used + targets);
                next = moved + (next - found);
                batch_end = moved + (batch_end - found);
                end = moved + used;
                found = moved;
            }
            for (unsigned int const* row = rows.data(); next != batch_end; ++next, ++row) {
                unsigned int const* const row_end = tau_.end(*next);
                for (unsigned int const* target = tau_.targets() + *row; target != row_end; ++target)
                    if (visit(visited, *target))
                        *end++ = *target;
            }
        }
        if (static_cast<std::size_t>(end - found) >= state_count_ / 256) {
            // A large closure: read it off the bits in order.
            closure.resize(static_cast<std::size_t>(end - found));
            take_marked_states_into(visited, 0, context.visited.size(), closure.data(),
                                    closure.data() + closure.size());
            return;
        }
        read_off_in_order(context, found, end, closure);
    }

    // Completes with the team claimed a closure whose states found so far
    // are those from found to end, of which those before next have been
    // followed. Kept out of tau_closure, as are the team's completion and
    // the swept closure, so that the search's loops keep their values in
    // registers: inlined, they cost the closures of one worker a tenth more
    // instructions.
    [[gnu::noinline]] void hand_to_team(ThreadContext& context, unsigned int const* found,
                                        unsigned int const* next, unsigned int const* end, StateList& closure)
    {
        if (context.swept.empty())
            context.swept.assign(context.visited.size(), 0);
        for (unsigned int const* state = found; state != next; ++state)
            context.swept[*state / 64] |= std::uint64_t{1} << (*state % 64);
        auto const [low, high] = std::minmax_element(found, end);
        complete_together(context, *low / 64, *high / 64, closure);
    }

    // Completes a closure with a team: its states found so far are marked
    // in the visited bits of the words low to high, and those followed in
    // the swept bits.
    [[gnu::noinline]] void complete_together(ThreadContext& context, std::size_t low, std::size_t high,
                                             StateList& closure)
    {
        complete_tau_closure_together(tau_.offsets(), tau_.targets(), context.visited.data(), context.swept.data(),
                                      context.visited.size(), low, high, team_threads_, canceller_, closure);
    }

    // Writes the marked states of a small closure (those from first to
    // last, in any order) to the closure in ascending order and clears
    // their marks, in time proportional to the closure rather than to the
    // input's states and without a sort: each marked word of the visited
    // bits is marked in a bit per word above it, and each such word in a
    // bit per word above that, so that the marked words are found in order
    // from the top.
    static void read_off_in_order(ThreadContext& context, unsigned int const* first, unsigned int const* last,
                                  StateList& closure)
    {
        if (context.marked_words.empty()) {
            context.marked_words.assign(context.visited.size() / 64 + 1, 0);
            context.marked_groups.assign(context.marked_words.size() / 64 + 1, 0);
        }
        // Sized before any word is marked, so that the marks are all taken
        // below; every state read off is one of first to last, each once.
        closure.resize(static_cast<std::size_t>(last - first));
        unsigned int* out = closure.data();
        unsigned int* const out_end = out + closure.size();
        std::size_t low = context.marked_groups.size();
        std::size_t high = 0;
        for (unsigned int const* state = first; state != last; ++state) {
            std::size_t const word = *state / 64;
            context.marked_words[word / 64] |= std::uint64_t{1} << (word % 64);
            context.marked_groups[word / 4096] |= std::uint64_t{1} << (word / 64 % 64);
            low = std::min(low, word / 4096);
            high = std::max(high, word / 4096);
        }
        for (std::size_t top = low; top <= high; ++top) {
            for (std::uint64_t groups = std::exchange(context.marked_groups[top], 0); groups != 0;
                 groups &= groups - 1) {
                std::size_t const group = top * 64 + static_cast<std::size_t>(__builtin_ctzll(groups));
                for (std::uint64_t words = std::exchange(context.marked_words[group], 0); words != 0;
                     words &= words - 1) {
                    std::size_t const word = group * 64 + static_cast<std::size_t>(__builtin_ctzll(words));
                    for (std::uint64_t bits = std::exchange(context.visited[word], 0); bits != 0; bits &= bits - 1)
                        *out++ = static_cast<unsigned int>(word * 64 + static_cast<unsigned int>(__builtin_ctzll(bits)));
                }
            }
        }
        CORVANE_ASSERT(out == out_end);
    }

    // The same for many states: the states met are taken in the order of
    // the input's table, so that a large closure reads the table from one
    // end to the other; only a tau transition to a state behind the sweep is
    // followed at once, depth first.
    [[gnu::noinline]] void swept_tau_closure(ThreadContext& context, unsigned int const* first,
                                             unsigned int const* last, StateList& closure)
    {
        if (context.swept.empty())
            context.swept.assign(context.visited.size(), 0);
        std::size_t low = context.visited.size();
        std::size_t high = 0;
        bool const team = !tau_.empty() && static_cast<std::size_t>(last - first) >= team_threshold_;
        for (; first != last; ++first) {
            visit(context, *first);
            low = std::min<std::size_t>(low, *first / 64);
            high = std::max<std::size_t>(high, *first / 64);
        }
        if (team) {
            if (TauClosureTeamClaim const claim; claim) {
                complete_together(context, low, high, closure);
                return;
            }
        }
        // The states followed, until a team takes the rest.
        std::size_t followed = 0;
        // The tau successors of a state, marked; those behind the sweep go on the stack.
        auto const follow = [&](unsigned int state, std::size_t word) {
            ++followed;
            context.swept[state / 64] |= std::uint64_t{1} << (state % 64);
            for (unsigned int const* next = tau_.begin(state); next != tau_.end(state); ++next) {
                unsigned int const target = *next;
                if (visit(context, target)) {
                    low = std::min<std::size_t>(low, target / 64);
                    high = std::max<std::size_t>(high, target / 64);
                    if (target / 64 < word)
                        context.stack.push_back(target);
                }
            }
        };
        context.stack.clear();
        // Without tau transitions the seeds are the closure.
        for (std::size_t word = tau_.empty() ? high + 1 : low; word <= high; ++word) {
            if (followed >= team_threshold_) {
                if (TauClosureTeamClaim const claim; claim) {
                    complete_together(context, low, high, closure);
                    return;
                }
                followed = 0;
            }
            std::uint64_t todo;
            while ((todo = context.visited[word] & ~context.swept[word]) != 0) {
                follow(static_cast<unsigned int>(word * 64 + static_cast<unsigned int>(__builtin_ctzll(todo))), word);
                while (!context.stack.empty()) {
                    unsigned int const state = context.stack.back();
                    context.stack.pop_back();
                    follow(state, word);
                }
            }
        }
        closure.clear();
        if (low <= high) {
            take_marked_states(context.visited.data(), low, high + 1, std::back_inserter(closure));
            std::fill(context.swept.begin() + static_cast<std::ptrdiff_t>(low),
                      context.swept.begin() + static_cast<std::ptrdiff_t>(high + 1), std::uint64_t{0});
        }
    }

    // Asks for the table rows of a batch of states to be fetched into the
    // cache together, and notes where each row starts.
    void fetch_rows(unsigned int const* first, unsigned int const* last, unsigned int* rows) const
    {
        for (unsigned int const* state = first; state != last; ++state)
            __builtin_prefetch(offsets_ + *state);
        for (unsigned int const* state = first; state != last; ++state, ++rows) {
            *rows = offsets_[*state];
            __builtin_prefetch(transitions_ + *rows);
        }
    }

    // Marks the state; true when it was not marked before.
    static bool visit(ThreadContext& context, unsigned int state) { return visit(context.visited.data(), state); }
    // The same on the marks themselves; a mark is written only when new.
    static bool visit(std::uint64_t* visited, unsigned int state)
    {
        std::uint64_t& word = visited[state / 64];
        std::uint64_t const bit = std::uint64_t{1} << (state % 64);
        if ((word & bit) != 0)
            return false;
        word |= bit;
        return true;
    }

    // The same for the rows of the tau targets; the number of targets in them.
    std::size_t fetch_tau_rows(unsigned int const* first, unsigned int const* last, unsigned int* rows) const
    {
        unsigned int const* const offsets = tau_.offsets();
        for (unsigned int const* state = first; state != last; ++state)
            __builtin_prefetch(offsets + *state);
        std::size_t targets = 0;
        for (unsigned int const* state = first; state != last; ++state, ++rows) {
            *rows = offsets[*state];
            targets += offsets[*state + 1] - *rows;
            __builtin_prefetch(tau_.targets() + *rows);
        }
        return targets;
    }

    // The context's found states with room for at least the given number
    // (never more than the input's states, as each is found once), the
    // first used of them kept; grown geometrically, so that the room is
    // that of the largest closure rather than of every input state.
    unsigned int* make_found_room(ThreadContext& context, std::size_t used, std::size_t needed) const
    {
        needed = std::min<std::size_t>(needed, state_count_);
        if (needed <= context.found_room)
            return context.found.get();
        std::size_t const room =
            std::min<std::size_t>(std::max({needed, 2 * context.found_room, std::size_t{64}}), state_count_);
        auto grown = std::make_unique_for_overwrite<unsigned int[]>(room);
        std::copy_n(context.found.get(), used, grown.get());
        context.found = std::move(grown);
        context.found_room = room;
        return context.found.get();
    }

    // The count of the event's targets in the events of the set being
    // expanded, the event listed (with none) when met for the first time.
    static unsigned int& event_count(ThreadContext& context, unsigned int event)
    {
        if (event >= context.event_slots.size())
            context.event_slots.resize(std::size_t{event} + 1, no_slot);
        std::uint32_t& slot = context.event_slots[event];
        if (slot == no_slot) {
            // Listed before its slot is set, so a failed push leaves no slot past the events.
            context.events.emplace_back(event, 0u);
            slot = static_cast<std::uint32_t>(context.events.size() - 1);
        }
        return context.events[slot].second;
    }

    // The set's successor on each event, as a set record; and its minimal acceptances.
    void expand(unsigned int thread, Record& record)
    {
        if (record.payload.set->count >= team_threshold_ && expand_together(thread, record))
            return;
        ThreadContext& context = *contexts_[thread];
        members_of(*record.payload.set, context.members);
        // The visible transitions, gathered by event: read from the table
        // once, with the events and their counts; then each event's targets
        // side by side.
        context.events.clear();
        context.visible.clear();
        std::array<unsigned int, prefetch_batch> rows;
        for (std::size_t next = 0; next < context.members.size();) {
            std::size_t const begin = next;
            std::size_t const end = std::min(context.members.size(), next + prefetch_batch);
            fetch_rows(context.members.data() + begin, context.members.data() + end, rows.data());
            for (; next < end; ++next) {
                unsigned int const member = context.members[next];
                for (unsigned int i = rows[next - begin]; i < offsets_[member + 1]; ++i)
                    if (unsigned int const event = transitions_[i].event; event != TAU) {
                        ++event_count(context, event);
                        context.visible.emplace_back(event, transitions_[i].target);
                    }
            }
        }
        // In the order of the events, each slot then holds where its event's
        // targets go next.
        std::sort(context.events.begin(), context.events.end());
        unsigned int total = 0;
        for (std::size_t e = 0; e < context.events.size(); ++e) {
            auto& [event, count] = context.events[e];
            context.event_slots[event] = static_cast<std::uint32_t>(e);
            total += std::exchange(count, total);
        }
        context.targets.resize(total);
        for (auto const& [event, target] : context.visible)
            context.targets[context.events[context.event_slots[event]].second++] = target;
        for (auto const& [event, end] : context.events)
            context.event_slots[event] = no_slot;
        unsigned int start = 0;
        for (auto const& [event, end] : context.events) {
            tau_closure(context, context.targets.data() + start, context.targets.data() + end, context.closure);
            start = end;
            bool const divergent = divergences_ && labels_.any_divergent(context.closure);
            lookahead_->add_successor(thread, event, intern(thread, context.closure, divergent));
        }
        if (acceptances_)
            record.payload.acceptances = set_acceptances(context, context.members);
    }

    // A large set, expanded as expand does by the closure team's threads
    // (when the team is free; false otherwise): each takes a part of the
    // members, reads their rows once, keeping their visible transitions and
    // the ids of their acceptances in the order met; the transitions are
    // then written by event in the order of the members, each part to its
    // own places, as expand writes them. A successor's closure from many
    // states is the team's from the start, and it is packed and tested for
    // divergence in parts.
    bool expand_together(unsigned int thread, Record& record)
    {
        std::optional<TauClosureTeamClaim> claim(std::in_place);
        if (!*claim)
            return false;
        ThreadContext& context = *contexts_[thread];
        PackedIntSet const& set = *record.payload.set;
        std::size_t const members = set.count;
        context.members.resize(members);
        auto const parts = static_cast<unsigned int>(team_parts_.size());
        team_threads_.run(parts, [&](unsigned int part) { read_part(set, part, parts, context.members); });
        if (acceptances_)
            record.payload.acceptances = merged_acceptances();
        // Each event's targets, counted part by part: each part's count
        // then becomes where its first target goes.
        context.events.clear();
        for (TeamPart const& part : team_parts_)
            for (unsigned int event : part.events)
                event_count(context, event) += part.counts[event];
        std::sort(context.events.begin(), context.events.end());
        unsigned int total = 0;
        for (auto& [event, end] : context.events) {
            context.event_slots[event] = no_slot;
            for (TeamPart& part : team_parts_)
                if (event < part.counts.size() && part.counts[event] != 0)
                    total += std::exchange(part.counts[event], total);
            end = total;
        }
        context.targets.resize(total);
        team_threads_.run(parts, [&](unsigned int part) { write_part(team_parts_[part], context.targets); });
        unsigned int start = 0;
        for (auto const& [event, end] : context.events) {
            unsigned int const* const first = context.targets.data() + start;
            unsigned int const* const last = context.targets.data() + end;
            start = end;
            if (!tau_.empty() && static_cast<std::size_t>(last - first) >= team_threshold_ && hold_team(claim)) {
                if (context.visited.empty())
                    context.visited.assign(std::size_t{state_count_} / 64 + 1, 0);
                if (context.swept.empty())
                    context.swept.assign(context.visited.size(), 0);
                tau_closure_together(tau_.offsets(), tau_.targets(), context.visited.data(), context.swept.data(),
                                     context.visited.size(), first, last, team_threads_, canceller_,
                                     context.closure);
            } else {
                // A closure from fewer states may still be handed to the team.
                claim.reset();
                tau_closure(context, first, last, context.closure);
            }
            bool const divergent = divergences_ && any_divergent_together(context.closure, claim);
            lookahead_->add_successor(thread, event, intern_together(thread, context.closure, divergent, claim));
        }
        return true;
    }

    // What each part of a large set expanded by the team works with, on a
    // cache line of its own.
    struct alignas(64) TeamPart {
        // The number of the part's transitions on each event (0 for the
        // events not met), then where its next target on each event goes;
        // cleared when the part is read again.
        std::vector<std::uint32_t> counts;
        // The events met, in the order met.
        StateList events;
        // The part's visible transitions, in the order of its members' rows.
        std::vector<std::pair<unsigned int, unsigned int>> transitions;
        // The ids of the acceptances met, each once, in the order met; those
        // met have the current mark.
        std::vector<std::uint32_t> acceptances;
        std::vector<std::uint32_t> acceptance_marks;
        std::uint32_t mark = 0;
    };

    // Whether the closure team is held, claimed again when it was let go.
    static bool hold_team(std::optional<TauClosureTeamClaim>& claim)
    {
        if (!claim || !*claim)
            claim.emplace();
        return static_cast<bool>(*claim);
    }

    // Reads the members of the part, their visible transitions and their acceptances.
    void read_part(PackedIntSet const& set, unsigned int part_number, unsigned int parts, StateList& members)
    {
        TeamPart& part = team_parts_[part_number];
        auto const [first, last] = part_bounds(set.count, part_number, parts);
        VariableSizedPackedIntArray reader = packer_;
        reader.set_array(const_cast<unsigned char*>(set.values()));
        for (std::size_t i = first; i < last; ++i)
            members[i] = reader.read_field(static_cast<int>(i));
        for (unsigned int event : part.events)
            part.counts[event] = 0;
        part.events.clear();
        part.transitions.clear();
        std::array<unsigned int, prefetch_batch> rows;
        for (std::size_t next = first; next < last;) {
            std::size_t const begin = next;
            std::size_t const end = std::min(last, next + prefetch_batch);
            fetch_rows(members.data() + begin, members.data() + end, rows.data());
            for (; next < end; ++next) {
                // The row's events sorted, its tau transitions (whose number
                // the tau targets give) are passed over without a look.
                unsigned int const member = members[next];
                unsigned int const row_end = offsets_[member + 1];
                unsigned int i = rows[next - begin];
                for (; i < row_end; ++i) {
                    unsigned int const event = transitions_[i].event;
                    if (event == TAU) {
                        if (!tau_.empty()) {
                            auto const taus = static_cast<unsigned int>(tau_.end(member) - tau_.begin(member));
                            CORVANE_ASSERT(taus > 0);
                            i += taus - 1;
                        }
                        continue;
                    }
                    if (event >= part.counts.size())
                        part.counts.resize(std::size_t{event} + 1, 0);
                    // Listed before counted, so a failed push leaves no count
                    // without its event.
                    if (part.counts[event] == 0)
                        part.events.push_back(event);
                    ++part.counts[event];
                    part.transitions.emplace_back(event, transitions_[i].target);
                }
            }
        }
        if (!acceptances_)
            return;
        part.acceptances.clear();
        if (part.acceptance_marks.size() != labels_.acceptance_count())
            part.acceptance_marks.assign(labels_.acceptance_count(), 0);
        if (++part.mark == 0) {
            std::fill(part.acceptance_marks.begin(), part.acceptance_marks.end(), 0);
            part.mark = 1;
        }
        for (std::size_t i = first; i < last; ++i)
            for (auto id = labels_.acceptances_begin(members[i]); id != labels_.acceptances_end(members[i]); ++id)
                if (part.acceptance_marks[*id] != part.mark) {
                    part.acceptance_marks[*id] = part.mark;
                    part.acceptances.push_back(*id);
                }
    }

    // Writes the part's targets to their places.
    static void write_part(TeamPart& part, StateList& targets)
    {
        for (auto const& [event, target] : part.transitions)
            targets[part.counts[event]++] = target;
    }

    // The acceptances the parts met, minimised: those set_acceptances gives.
    // Each part lists an id once; an id met by several parts is listed by
    // each, and minimising, which sorts the sets and keeps one of those
    // equal, keeps it once, as distinct ids are sets of distinct contents.
    std::unique_ptr<AcceptanceList> merged_acceptances() const
    {
        std::size_t listed = 0;
        for (TeamPart const& part : team_parts_)
            listed += part.acceptances.size();
        auto acceptances = std::make_unique<AcceptanceList>();
        acceptances->reserve(listed);
        for (TeamPart const& part : team_parts_)
            for (std::uint32_t id : part.acceptances)
                acceptances->push_back(labels_.acceptance(id));
        minimise_acceptance_set(*acceptances);
        return acceptances;
    }

    // Whether a state of the set diverges: in parts for a large set while the team is held.
    bool any_divergent_together(StateList const& set, std::optional<TauClosureTeamClaim>& claim)
    {
        if (set.size() < team_threshold_ || !hold_team(claim))
            return labels_.any_divergent(set);
        auto const parts = static_cast<unsigned int>(team_parts_.size());
        std::vector<std::uint8_t> found(parts, 0);
        team_threads_.run(parts, [&](unsigned int part) {
            auto const [first, last] = part_bounds(set.size(), part, parts);
            found[part] = std::any_of(set.begin() + static_cast<std::ptrdiff_t>(first),
                                      set.begin() + static_cast<std::ptrdiff_t>(last),
                                      [this](unsigned int s) { return labels_.divergent(s); })
                              ? 1
                              : 0;
        });
        return std::find(found.begin(), found.end(), 1) != found.end();
    }

    // The id of the set's record as intern gives it: a large set is packed
    // in parts while the team is held.
    std::uint32_t intern_together(unsigned int thread, StateList const& set, bool divergent,
                                  std::optional<TauClosureTeamClaim>& claim)
    {
        if (set.size() < team_threshold_ || !hold_team(claim))
            return intern(thread, set, divergent);
        ThreadContext& context = *contexts_[thread];
        PackedIntSet* const probe = start_probe(context, set.size());
        auto const parts = static_cast<unsigned int>(team_parts_.size());
        team_threads_.run(parts, [&](unsigned int part) {
            auto const [first, last] = part_bounds(set.size(), part, parts);
            // As intern writes them, but those whose word would pass the
            // end of the part with their own bytes only.
            std::size_t const end = last * value_bytes_;
            std::size_t i = first;
            for (; i < last && i * value_bytes_ + sizeof(std::uint32_t) <= end; ++i) {
                std::uint32_t const word = boost::endian::native_to_little(static_cast<std::uint32_t>(set[i]));
                std::memcpy(probe->values() + i * value_bytes_, &word, sizeof word);
            }
            for (; i < last; ++i) {
                std::uint32_t const word = boost::endian::native_to_little(static_cast<std::uint32_t>(set[i]));
                std::memcpy(probe->values() + i * value_bytes_, &word, value_bytes_);
            }
        });
        return intern_probe(thread, divergent);
    }

    // The minimal acceptances of all states of the set, minimised.
    std::unique_ptr<AcceptanceList> set_acceptances(ThreadContext& context, StateList const& set)
    {
        if (context.acceptance_marks.size() != labels_.acceptance_count())
            context.acceptance_marks.assign(labels_.acceptance_count(), 0);
        if (++context.mark == 0) {
            std::fill(context.acceptance_marks.begin(), context.acceptance_marks.end(), 0);
            context.mark = 1;
        }
        auto acceptances = std::make_unique<AcceptanceList>();
        for (unsigned int member : set)
            for (auto id = labels_.acceptances_begin(member); id != labels_.acceptances_end(member); ++id)
                if (context.acceptance_marks[*id] != context.mark) {
                    context.acceptance_marks[*id] = context.mark;
                    acceptances->push_back(labels_.acceptance(*id));
                }
        minimise_acceptance_set(*acceptances);
        return acceptances;
    }

    void relate(unsigned int state, StateList const& set)
    {
        if (relation_ != nullptr)
            for (unsigned int member : set)
                relation_->insert(state, member);
    }

    // The shared divergent state stands for every divergent input state of
    // the sets that lead to it, so that a path through it maps back.
    void relate_divergent_states(PackedIntSet const& set)
    {
        if (relation_ == nullptr)
            return;
        unsigned int const state = divergent_state();
        for (unsigned int member : members_of(set, members_))
            if (labels_.divergent(member) && divergent_related_.insert(member).second)
                relation_->insert(state, member);
    }

    unsigned int const* offsets_;
    TabularEnumeratedMachine::CompactTransition const* transitions_;
    unsigned int const state_count_;
    TauTargets const tau_;
    bool const acceptances_;
    bool const divergences_;
    unsigned int const threads_;
    InputLabels const labels_;
    LabelledResult labelled_;
    MutableEnumeratedMachine* result_;
    unsigned int divergent_state_ = 0;
    bool divergent_state_made_ = false;
    VariableSizedPackedIntArray const packer_;
    // The bytes of each packed value.
    std::uint32_t const value_bytes_;
    // The states from which a closure is completed by a team.
    std::size_t const team_threshold_;
    SetTable sets_;
    // The threads of the closure team, and the parts of a large set it expands.
    TauClosureTeamThreads team_threads_;
    std::vector<TeamPart> team_parts_;
    std::vector<std::unique_ptr<ThreadContext>> contexts_;
    std::unique_ptr<Lookahead> lookahead_;
    // The members of the set the calling thread relates.
    StateList members_;
    // The id of each result state's set, unnumbered for the divergent state.
    std::vector<std::uint32_t> ids_;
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
    SubsetConstruction construction(*machine, model().properties(), task(), relation.get(),
                                    worker_count_option.value(), canceller);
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
