/*
 * Gives the states of an inner machine 32-bit numbers as they are first met. The hash of a node
 * selects a shard, which stores the packed node under its own mutex and hands out the number; the
 * number alone then leads back to shard and position. The accessor wraps one of the inner machine:
 * it unpacks the numbered state, lets the inner accessor find the transitions and numbers each
 * successor the cursor reaches. Behaviours are divided by translating their node paths back, while
 * their events stay as they are.
 */
#include "lts/operators/lazy_enumerated_machine.h"

#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "lts/node_packer.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

// The standard library reports 0 threads when it cannot tell, hence the fixed 64. Otherwise 8
// threads give 128 shards, many more than threads, so two threads seldom wait for the same mutex.
unsigned int shard_count_for(unsigned int hardware_threads)
{
    return hardware_threads == 0 ? 64 : 16 * hardware_threads;
}

} // namespace

// Takes 64 bits so that a number past the 32-bit range is still visible; 4294967295 is the last
// one accepted.
void check_lazy_number_limit(std::uint64_t number)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (number > limit)
        system_error("A lazily enumerated machine can number states only up to " + std::to_string(limit) +
                         ", but state number " + std::to_string(number) + " was needed.",
                     0);
}

// Starting at the shard's index and stepping by the shard count keeps the shards' numbers apart
// without shared state. With 64 shards, shard 3 gives 3, 67, 131; back again, 131 % 64 = 3 is the
// shard and 131 / 64 = 2 the position.
LazyEnumeratedMachine::HashTableShard::HashTableShard(Machine const& inner, PackedNodeStore& store, unsigned int index)
    : next_number(index), node_map(inner, store)
{}

LazyEnumeratedMachine::LazyEnumeratedMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root)
    : LazyEnumeratedMachine(inner, root, std::thread::hardware_concurrency())
{}

LazyEnumeratedMachine::LazyEnumeratedMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root,
                                             unsigned int hardware_threads)
    : AlteredMachine(inner, root, AlterationType::LazyEnumerate), inner_(inner),
      shard_count_(shard_count_for(hardware_threads))
{
    shards_.reserve(shard_count_);
    for (unsigned int s = 0; s < shard_count_; ++s)
        shards_.push_back(std::make_unique<HashTableShard>(*inner_, store_, s));
    // Needs all shards in place. The root's number follows from its hash, so it need not be 0: a
    // root that falls in shard 5 is numbered 5.
    root_ = encode_node(root);
}

LazyEnumeratedMachine::~LazyEnumeratedMachine() = default;

unsigned int LazyEnumeratedMachine::encode_node(Node const& node) const
{
    // Equal nodes have equal hashes and so meet in the same shard, which is why one state cannot
    // get two numbers.
    HashTableShard& shard = *shards_[node.hash_code() % shard_count_];
    std::lock_guard<std::mutex> lock(shard.mutex);
    // The next number is only offered; a node already in the map keeps its own, and the counter
    // stays put.
    auto found = shard.node_map.lookup_or_insert(node, static_cast<unsigned int>(shard.next_number));
    if (!found.inserted)
        return *found.value;
    // Checked after the insertion, since a known node needs no new number even when the shard has
    // run out. The check precedes any use of the number, which the cast above would have cut to 32
    // bits.
    check_lazy_number_limit(shard.next_number);
    // The map entry, this list and the counter change under one lock, so the node's position is
    // always its number divided by the shard count.
    shard.nodes.push_back(found.packed);
    shard.next_number += shard_count_;
    return *found.value;
}

// Nodes not met before are numbered on the way. The list must hold no null entries, unlike the one
// unencode_node_list accepts.
std::vector<std::unique_ptr<Node>> LazyEnumeratedMachine::encode_node_list(
    std::vector<std::unique_ptr<Node>> const& nodes) const
{
    std::vector<std::unique_ptr<Node>> numbers;
    numbers.reserve(nodes.size());
    for (auto const& node : nodes)
        numbers.push_back(std::make_unique<IntNode>(encode_node(*node)));
    return numbers;
}

// The number must have come from encode_node of this machine, and out must be a node of the inner
// machine's kind.
void LazyEnumeratedMachine::unencode_node(unsigned int number, Node& out) const
{
    HashTableShard& shard = *shards_[number % shard_count_];
    void const* packed;
    {
        // The lock covers the read of the list, which another thread's push_back may be
        // reallocating; unpacking happens outside it.
        std::lock_guard<std::mutex> lock(shard.mutex);
        std::size_t const position = number / shard_count_;
        CORVANE_ASSERT(position < shard.nodes.size());
        packed = shard.nodes[position];
    }
    // Packed nodes never move once stored.
    inner_->node_packer().unpack_node(packed, out);
}

std::vector<std::unique_ptr<Node>> LazyEnumeratedMachine::unencode_node_list(
    std::vector<std::unique_ptr<Node>> const& nodes) const
{
    std::vector<std::unique_ptr<Node>> inner_nodes;
    inner_nodes.reserve(nodes.size());
    for (auto const& node : nodes) {
        // An absent node stays absent at the same index, so the path keeps its length and its
        // alignment with the trace.
        if (node == nullptr) {
            inner_nodes.push_back(nullptr);
            continue;
        }
        std::unique_ptr<Node> inner_node = inner_->node_for_unpacking();
        unencode_node(static_cast<IntNode const&>(*node).state(), *inner_node);
        inner_nodes.push_back(std::move(inner_node));
    }
    return inner_nodes;
}

std::vector<std::vector<unsigned int>> LazyEnumeratedMachine::node_packed_array_fields() const
{
    // One shape with one field, whose largest value equals the limit in check_lazy_number_limit.
    return {{0xFFFFFFFFu}};
}

bool LazyEnumeratedMachine::is_explicitly_divergent(Node const& node) const
{
    // Answers early, without unpacking the node, when there are no markings to consult.
    if (!has_divergence_markings())
        return false;
    std::unique_ptr<Node> inner_node = inner_->node_for_unpacking();
    unencode_node(static_cast<IntNode const&>(node).state(), *inner_node);
    return inner_->is_explicitly_divergent(*inner_node);
}

namespace {

// The datum is whatever the behaviour's constructor takes after the trace: an event, an
// acceptance, a loop index, or nothing for a divergence. It passes unchanged, because numbering
// alters nodes only.
template <class Kind, class... Datum>
std::unique_ptr<Behaviours> one_inner_behaviour(LazyEnumeratedMachine const& machine, Kind const& behaviour,
                                                Datum const&... datum)
{
    auto divided = std::make_unique<Behaviours>();
    divided->push_back(std::make_unique<Kind>(
        machine.inner_machine(), machine.unencode_node_list(behaviour.node_path()), behaviour.trace(), datum...));
    return divided;
}

} // namespace

std::unique_ptr<Behaviours> LazyEnumeratedMachine::divide_behaviour(TraceBehaviour const& behaviour, Task*,
                                                                    Canceller*) const
{
    return one_inner_behaviour(*this, behaviour, behaviour.event());
}

std::unique_ptr<Behaviours> LazyEnumeratedMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task*,
                                                                    Canceller*) const
{
    return one_inner_behaviour(*this, behaviour, behaviour.min_acceptance());
}

std::unique_ptr<Behaviours> LazyEnumeratedMachine::divide_behaviour(LoopBehaviour const& behaviour, Task*,
                                                                    Canceller*) const
{
    return one_inner_behaviour(*this, behaviour, behaviour.loop_start_index());
}

std::unique_ptr<Behaviours> LazyEnumeratedMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task*,
                                                                    Canceller*) const
{
    return one_inner_behaviour(*this, behaviour);
}

std::unique_ptr<EnumeratedMachineAccessor> LazyEnumeratedMachine::new_enumerated_accessor(Properties properties) const
{
    return std::make_unique<LazyEnumeratedMachineAccessor>(*this, properties);
}

// The inner accessor gets the full properties while the base class is denied divergence, as
// divergence_path is answered by inner_. A single scratch node is reused for every state that is
// unpacked.
LazyEnumeratedMachineAccessor::LazyEnumeratedMachineAccessor(LazyEnumeratedMachine const& machine,
                                                             Machine::Properties properties)
    : EnumeratedMachineAccessor(machine, properties & ~Machine::divergences_property), lazy_machine_(machine),
      inner_(machine.inner_machine()->new_accessor(properties)), scratch_(machine.inner_machine()->node_for_unpacking())
{}

LazyEnumeratedMachineAccessor::~LazyEnumeratedMachineAccessor() = default;

void LazyEnumeratedMachineAccessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    setup_for_enumerated_node(static_cast<IntNode const&>(node).state());
}

void LazyEnumeratedMachineAccessor::setup_for_enumerated_node(unsigned int state)
{
    // Each step feeds the next: the number is unpacked, the inner accessor is placed on that node,
    // and its first successor is numbered.
    lazy_machine_.unencode_node(state, *scratch_);
    inner_->setup_for_node(*scratch_);
    setup_after();
}

void LazyEnumeratedMachineAccessor::setup_for_event(unsigned int event)
{
    inner_->setup_for_event(event);
    setup_after();
}

void LazyEnumeratedMachineAccessor::advance_after()
{
    // Every move of the inner cursor has to be followed by setup_after, or after_node_ would still
    // hold the previous successor's number.
    inner_->advance_after();
    setup_after();
}

void LazyEnumeratedMachineAccessor::reset_after()
{
    inner_->reset_after();
    setup_after();
}

// A successor is numbered as soon as the cursor reaches it, even if the caller never reads it. At
// the end of the cursor after_node_ keeps its old number, which then means nothing.
void LazyEnumeratedMachineAccessor::setup_after()
{
    if (inner_->has_current_after())
        after_node_.set_state(lazy_machine_.encode_node(inner_->current_after()));
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> LazyEnumeratedMachineAccessor::divergence_path(
    Canceller* canceller) const
{
    // Null passes through unchanged. Otherwise the inner path is renumbered, which may add states
    // that no cursor has reached.
    auto path = inner_->divergence_path(canceller);
    if (path == nullptr)
        return nullptr;
    return std::make_unique<std::vector<std::unique_ptr<Node>>>(lazy_machine_.encode_node_list(*path));
}

} // namespace Corvane
