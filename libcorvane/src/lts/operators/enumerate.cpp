#include "lts/operators/enumerate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/machine_accessor.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/node_packer.h"
#include "lts/operators/depth_first_lookahead.h"
#include "lts/operators/enumerated_node_table.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/packed_node_store.h"
#include "lts/semantic_model.h"
#include "refinement/refinement_options.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

constexpr unsigned int enumerate_status_interval = 10000;
// How many states ahead the table's construction reads a state's record, its
// successor list and its successors' numbers.
constexpr unsigned int record_distance = 24;
constexpr unsigned int list_distance = 12;
constexpr unsigned int number_distance = 6;
// How many states down its stack the search reads a record ahead.
constexpr std::size_t stack_distance = 8;
// Most states have fewer transitions than this; more are sorted to find the repeats.
constexpr std::size_t transitions_compared_in_pairs = 16;
// States the calling thread expands alone before helpers start: expanding one costs little.
constexpr std::uint32_t expansions_before_helpers = 256;

// What the enumeration keeps of a state in its record besides the
// successors: its packed node, and its minimal acceptances when the output
// keeps them. The less it keeps, the more successor ids the record holds
// itself (ten beside the packed node alone). The rest goes into the record's
// marks: whether the state is divergent, and whether some of its transitions
// are found twice, when the count of distinct ones is the word the expansion
// adds after the events.
template <bool acceptances>
struct EnumeratedState {
    void const* packed = nullptr;
};

template <>
struct EnumeratedState<true> {
    void const* packed = nullptr;
    std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> acceptances;
};

constexpr std::uint8_t divergent_mark = 1;
constexpr std::uint8_t repeats_mark = 2;

// One depth-first enumeration into an output of the given type; the type says
// whether minimal acceptances and divergence marks are copied. The calling
// thread numbers the states in depth-first order while helpers expand them
// ahead of it (DepthFirstLookahead): every state is numbered, its transitions
// added and its labels copied exactly as a search on one thread would.
template <class Output>
class Exploration {
public:
    static constexpr bool acceptances = !std::is_same_v<Output, MutableEnumeratedMachine>;
    static constexpr bool divergences = std::is_same_v<Output, EnumeratedMachineWithDivergences>;
    using Lookahead = DepthFirstLookahead<EnumeratedState<acceptances>>;
    using Record = typename Lookahead::Record;

    Exploration(Machine const& input, Machine::Properties properties, Task* task,
                PackedInterMachineNodeRelation* relation, unsigned int threads, Canceller* canceller)
        : input_(input), properties_(properties), packer_(input.node_packer()),
          threads_(std::max(1u, threads)), map_(std::make_unique<EnumeratedNodeTable>(packer_, threads_)),
          store_(std::make_unique<PackedNodeStore>()), output_(new Output()),
          task_(task), relation_(relation)
    {
        for (unsigned int t = 0; t < threads_; ++t)
            contexts_.push_back(std::make_unique<ThreadContext>());
        lookahead_ = std::make_unique<Lookahead>(
            threads_, expansions_before_helpers, [this](unsigned int thread, Record& record) { expand(thread, record); },
            canceller);
    }

    // The finished output, or null when the canceller was found cancelled.
    boost::intrusive_ptr<Output> run(Node const& root, Canceller* canceller)
    {
        std::vector<Pending> stack;
        number(intern(0, root), stack);
        output_->set_enumerated_root(stack.back().number);
        unsigned int expanded = 0;
        std::size_t transitions = 0;
        while (!stack.empty()) {
            auto const [id, state] = stack.back();
            stack.pop_back();
            // The state below is next unless this one has new successors,
            // and those further down follow one a step while none has. A
            // large search reads a record long after it pushed the state,
            // when it has left the caches: it is read a few steps ahead.
            if (!stack.empty())
                lookahead_->prefetch_record(stack.back().id);
            if (stack.size() > stack_distance)
                lookahead_->prefetch_record(stack[stack.size() - stack_distance].id);
            Record& record = lookahead_->expanded_record(id);
            std::uint32_t const count = record.successor_count;
            if (record.listed_ids() > 0)
                __builtin_prefetch(record.list);
            // Whether the successors are numbered is scattered: the reads overlap.
            for (std::uint32_t i = 0; i < count; ++i)
                lookahead_->prefetch_number(record.successor_id(i));
            std::size_t const pushed = stack.size();
            for (std::uint32_t i = 0; i < count; ++i)
                number(record.successor_id(i), stack);
            // The last state pushed is next; the others wait for its subtree.
            if (stack.size() > pushed + 1)
                lookahead_->want(std::span(stack.data() + pushed, stack.size() - pushed - 1) |
                                 std::views::transform(&Pending::id));
            transitions += count;
            numbered_[state].transitions = (record.marks & repeats_mark) != 0 ? record.added_word(0) : count;
            if constexpr (acceptances)
                output_->add_min_acceptances(state, record.payload.acceptances);
            if constexpr (divergences) {
                if ((record.marks & divergent_mark) != 0)
                    output_->mark_as_divergent(state);
            }
            if (++expanded % enumerate_status_interval == 0) {
                if (canceller != nullptr && canceller->cancelled())
                    return nullptr;
                task_->set_status_line(boost::format("Constructed %1$d states and %2$d transitions") %
                                       output_->next_new_node() % transitions);
            }
        }
        // The table is built from the search's records, which go with the
        // node table afterwards.
        lookahead_->finish();
        map_.reset();
        store_.reset();
        add_transitions();
        lookahead_.reset();
        return output_;
    }

private:
    // What each thread works with.
    // A successor of the state being expanded, packed but not yet looked up.
    struct PackedSuccessor {
        std::uint32_t event;
        std::uint32_t offset;
        std::uint32_t bytes;
        std::uint64_t hash;
    };

    // On lines of its own: a thread writes its context for every successor.
    struct alignas(64) ThreadContext {
        std::unique_ptr<MachineAccessor> accessor;
        std::unique_ptr<Node> scratch;
        PackedNodeStore::Block* block = nullptr;
        // The successors of the state being expanded, packed one after the other, and where each is.
        std::vector<unsigned char> packed;
        std::vector<PackedSuccessor> successors;
        // The state's transitions, each its event and id in one word.
        std::vector<std::uint64_t> transitions;
    };

    // A state on the search's path, with its number.
    struct Pending {
        std::uint32_t id;
        std::uint32_t number;
    };

    // Numbers the id's state (and pushes it) when it is met for the first time.
    void number(std::uint32_t id, std::vector<Pending>& stack)
    {
        if (!lookahead_->numbered(id))
            number_new(id, stack);
    }

    // Most successors were numbered before: the rest is kept out of the search's loop.
    [[gnu::noinline]] void number_new(std::uint32_t id, std::vector<Pending>& stack)
    {
        unsigned int const number = output_->next_new_node();
        // Its number is stored as the table is built (add_transitions).
        lookahead_->mark_numbered(id);
        output_->take_new_node();
        stack.push_back(Pending{id, number});
        lookahead_->prefetch_record(id);
        numbered_.push_back(NumberedState{id, 0});
        if (relation_ != nullptr)
            relation_->insert(number, lookahead_->record(id).payload.packed);
    }

    // How many of the state's transitions differ (a node has one id, so
    // they are the distinct (event, id) pairs). Most states have a few, and
    // have no repeats: each transition marks a bit of a word chosen by its
    // hash, and only one whose bit is marked already is compared with those
    // before it. Sorting them cost more; states with many are sorted.
    static std::uint32_t distinct_transitions(std::vector<std::uint64_t>& transitions)
    {
        std::size_t const count = transitions.size();
        if (count > transitions_compared_in_pairs) {
            std::sort(transitions.begin(), transitions.end());
            return static_cast<std::uint32_t>(std::unique(transitions.begin(), transitions.end()) - transitions.begin());
        }
        std::uint64_t marked = 0;
        std::size_t repeats = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t const bit = std::uint64_t{1} << ((transitions[i] * 0x9e3779b97f4a7c15ULL) >> 58);
            if ((marked & bit) != 0)
                repeats += std::find(transitions.begin(), transitions.begin() + static_cast<std::ptrdiff_t>(i),
                                     transitions[i]) != transitions.begin() + static_cast<std::ptrdiff_t>(i);
            marked |= bit;
        }
        return static_cast<std::uint32_t>(count - repeats);
    }

    // Every state's transitions straight into the output's table; their
    // counts were taken as the states were expanded, and kept by number as
    // they were reached. The threads that take the counts store the states'
    // numbers too, all before any transition is written: the searching
    // thread kept them only in order. Each thread goes through its states in
    // order, and what it reads of them is scattered: the records of the
    // states a little further on, their lists and their successors' numbers
    // are read ahead in stages, so that the misses of many states overlap.
    void add_transitions()
    {
        auto const count = static_cast<unsigned int>(numbered_.size());
        output_->finalise_state_by_state(
            [this, count](unsigned int state, MutableEnumeratedMachine::StateTransitions& transitions) {
                if (state + record_distance < count)
                    lookahead_->prefetch_record(numbered_[state + record_distance].id);
                if (state + list_distance < count) {
                    Record const& ahead = lookahead_->record(numbered_[state + list_distance].id);
                    if (ahead.successor_count > 0) {
                        __builtin_prefetch(ahead.list);
                        __builtin_prefetch(ahead.list + ahead.listed_ids() + ahead.successor_count - 1);
                    }
                }
                if (state + number_distance < count) {
                    Record const& ahead = lookahead_->record(numbered_[state + number_distance].id);
                    for (std::uint32_t i = 0; i < ahead.successor_count; ++i)
                        lookahead_->prefetch_number_of(ahead.successor_id(i));
                }
                Record const& record = lookahead_->record(numbered_[state].id);
                for (std::uint32_t i = 0; i < record.successor_count; ++i)
                    transitions.emplace_back(record.successor_event(i), lookahead_->number_of(record.successor_id(i)));
            },
            threads_, [this](unsigned int state) {
                lookahead_->store_number(numbered_[state].id, state);
                return numbered_[state].transitions;
            });
        std::vector<NumberedState>().swap(numbered_);
    }

    // The id of the node's state, made when the node is new.
    std::uint32_t intern(unsigned int thread, Node const& node)
    {
        ThreadContext& context = *contexts_[thread];
        std::uint32_t const bytes = packer_.bytes_required_for_node(node);
        void* place = store_->room_for(context.block, bytes);
        packer_.pack_node(node, place);
        return intern_packed(thread, place, bytes, map_->hash(place), EnumeratedNodeTable::Miss());
    }

    // The same for a node packed at the next free bytes of the thread's
    // block, which the table may have just missed.
    std::uint32_t intern_packed(unsigned int thread, void* place, std::uint32_t bytes, std::uint64_t hash,
                                EnumeratedNodeTable::Miss const& miss)
    {
        ThreadContext& context = *contexts_[thread];
        Record& record = lookahead_->provisional(thread, true);
        record.payload.packed = place;
        auto const [id, inserted] = map_->insert_after_miss(place, hash, lookahead_->provisional_id(thread), miss);
        if (inserted) {
            PackedNodeStore::take(*context.block, bytes);
            lookahead_->commit(thread);
        }
        return id;
    }

    void expand(unsigned int thread, Record& record)
    {
        ThreadContext& context = *contexts_[thread];
        if (context.accessor == nullptr) {
            context.accessor = input_.new_accessor(properties_);
            context.scratch = input_.node_for_unpacking();
        }
        MachineAccessor& accessor = *context.accessor;
        packer_.unpack_node(record.payload.packed, *context.scratch);
        accessor.setup_for_node(*context.scratch);
        // The successors are packed and hashed first and their slots in the
        // node table prefetched, so that the lookups' cache misses overlap;
        // then they are looked up in order.
        // Most successors were met before: they are found without a lock,
        // and only a new one is copied into the store and entered.
        context.successors.clear();
        std::uint32_t used = 0;
        for (; accessor.has_current_after(); accessor.advance_after()) {
            Node const& node = accessor.current_after();
            std::uint32_t const bytes = packer_.bytes_required_for_node(node);
            // The buffer only grows, and is not cleared between expansions.
            if (context.packed.size() < std::size_t{used} + bytes)
                context.packed.resize(std::max(2 * context.packed.size(), std::size_t{used} + bytes));
            packer_.pack_node(node, context.packed.data() + used);
            std::uint64_t const hash = EnumeratedNodeTable::hash(context.packed.data() + used, bytes);
            map_->prefetch(hash);
            context.successors.push_back(PackedSuccessor{accessor.current_after_event(), used, bytes, hash});
            used += bytes;
        }
        context.transitions.clear();
        {
            EnumeratedNodeTable::Inside const inside(*map_, thread);
            for (PackedSuccessor const& successor : context.successors) {
                unsigned char const* const packed = context.packed.data() + successor.offset;
                EnumeratedNodeTable::Miss miss;
                std::uint32_t id = map_->find(packed, successor.bytes, successor.hash, &miss);
                if (id == EnumeratedNodeTable::absent) {
                    void* place = store_->room_for(context.block, successor.bytes);
                    std::memcpy(place, packed, successor.bytes);
                    id = intern_packed(thread, place, successor.bytes, successor.hash, miss);
                }
                lookahead_->add_successor(thread, successor.event, id);
                context.transitions.push_back(std::uint64_t{successor.event} << 32 | id);
            }
        }
        std::uint32_t const distinct = distinct_transitions(context.transitions);
        if (distinct != context.transitions.size()) {
            record.marks |= repeats_mark;
            lookahead_->add_word(thread, distinct);
        }
        if constexpr (acceptances) {
            auto list = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>();
            for (accessor.reset_min_acceptance(); accessor.has_current_min_acceptance(); accessor.advance_min_acceptance())
                list->push_back(accessor.current_min_acceptance_copy());
            record.payload.acceptances = std::move(list);
        }
        if constexpr (divergences) {
            if (accessor.is_divergent(nullptr))
                record.marks |= divergent_mark;
        }
    }

    Machine const& input_;
    Machine::Properties const properties_;
    NodePacker const& packer_;
    unsigned int const threads_;
    // Each node met to its record's id; the packed nodes are in the store.
    std::unique_ptr<EnumeratedNodeTable> map_;
    std::unique_ptr<PackedNodeStore> store_;
    std::vector<std::unique_ptr<ThreadContext>> contexts_;
    std::unique_ptr<Lookahead> lookahead_;
    // Each numbered state, by number: its id, and once it is reached, how
    // many distinct transitions it has. The searching thread appends to it
    // for every new state: it is kept off the line of the members above,
    // which every helper reads for every successor.
    struct NumberedState {
        std::uint32_t id;
        std::uint32_t transitions;
    };
    alignas(64) std::vector<NumberedState> numbered_;
    boost::intrusive_ptr<Output> output_;
    Task* task_;
    PackedInterMachineNodeRelation* relation_;
};

template <class Output>
boost::intrusive_ptr<TabularEnumeratedMachine> enumerate(Machine const& input, Machine::Properties properties,
                                                         Node const& root, Task* task,
                                                         PackedInterMachineNodeRelation* relation, Canceller* canceller)
{
    Exploration<Output> exploration(input, properties, task, relation, worker_count_option.value(), canceller);
    return exploration.run(root, canceller);
}

} // namespace

Enumerate::~Enumerate() = default;

boost::intrusive_ptr<Machine> Enumerate::execute(bool node_map, Canceller* canceller)
{
    Machine const& input = *input_machine();
    if (node_map)
        relation_ = std::make_unique<PackedInterMachineNodeRelation>(input_machine());
    PackedInterMachineNodeRelation* relation = relation_.get();
    Machine::Properties const model_properties = model().properties();
    boost::intrusive_ptr<TabularEnumeratedMachine> output;
    if ((model_properties & Machine::divergences_property) != 0 && input.has_divergence_markings())
        output = enumerate<EnumeratedMachineWithDivergences>(input, 7, root(), task(), relation, canceller);
    else if ((model_properties & Machine::min_acceptances_property) != 0 && !input.initials_are_min_acceptances())
        output = enumerate<EnumeratedMachineWithAcceptances>(input, 3, root(), task(), relation, canceller);
    else
        output = enumerate<MutableEnumeratedMachine>(input, 1, root(), task(), relation, canceller);
    if (output == nullptr)
        return nullptr;
    auto const transitions = static_cast<unsigned int>(output->transition_count());
    task()->set_status_line(boost::format("Enumerated to %1$d states and %2$d transitions") % output->state_count() %
                            transitions);
    set_visited(output->state_count(), transitions);
    return output;
}

std::unique_ptr<InterMachineNodeRelation> Enumerate::create_node_map(boost::intrusive_ptr<Machine> const&)
{
    return std::move(relation_);
}

boost::intrusive_ptr<Machine> LazyEnumerate::execute(bool, Canceller*)
{
    return new LazyEnumeratedMachine(input_machine(), root());
}

} // namespace Corvane
