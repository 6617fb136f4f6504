/*
 * Answers one-off questions about a machine by building a temporary accessor, pointing it at the
 * node and copying the answer out, so nothing is kept between calls. Most of the rest supplies
 * defaults that a derived machine may override: behaviours are not divided, there are no
 * components, and the views are null. The divergence checker and the node packer are instead made
 * on first request, shared between threads through atomic pointers, and freed with the machine.
 */
#include "lts/machine.h"

#include <algorithm>
#include <mutex>

#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/parallel_divergence_checker.h"
#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

// One lock per operation for all machines: each machine makes exactly one
// checker and one packer.
std::mutex divergence_checker_mutex;
std::mutex node_packer_mutex;

// Double-checked creation: once the object exists the first load finds it without a lock, and its
// acquire pairs with the release store so that a reader sees a fully built object. If make throws,
// the slot stays null and a later call tries again. make runs with the mutex held, so it must not
// come back for the same mutex, even on behalf of another machine.
template <typename T, typename Make>
T& create_once(std::atomic<T*>& slot, std::mutex& mutex, Make make)
{
    T* object = slot.load(std::memory_order_acquire);
    if (object != nullptr)
        return *object;
    std::lock_guard<std::mutex> lock(mutex);
    // Another thread may have filled the slot while this one waited; the mutex already orders the
    // two, so a relaxed load is enough.
    object = slot.load(std::memory_order_relaxed);
    if (object == nullptr) {
        object = make().release();
        slot.store(object, std::memory_order_release);
    }
    return *object;
}

} // namespace

Machine::Machine() = default;

Machine::~Machine()
{
    // No other thread may be using the machine by now, so relaxed loads do; a slot never filled is
    // null, and deleting null does nothing.
    delete node_packer_.load(std::memory_order_relaxed);
    delete divergence_checker_.load(std::memory_order_relaxed);
}

BitSet Machine::initials(Node const& node) const
{
    std::unique_ptr<MachineAccessor> accessor = new_accessor(transitions_property);
    accessor->setup_for_node(node);
    return accessor->initials();
}

std::vector<std::unique_ptr<Node>> Machine::afters(Node const& node, unsigned int event) const
{
    std::unique_ptr<MachineAccessor> accessor = new_accessor(transitions_property);
    accessor->setup_for_node(node);
    // Without this call the fresh accessor's cursor still covers every event.
    if (event != INVALID_EVENT)
        accessor->setup_for_event(event);
    std::vector<std::unique_ptr<Node>> nodes;
    for (; accessor->has_current_after(); accessor->advance_after())
        nodes.push_back(accessor->current_after().clone());
    // Different events can lead to the same node, which the walk then yields more than once.
    pointer_vector_remove_duplicates(nodes);
    return nodes;
}

std::vector<boost::shared_ptr<BitSet>> Machine::minimal_acceptances(Node const& node) const
{
    std::unique_ptr<MachineAccessor> accessor = new_accessor(min_acceptances_property);
    accessor->setup_for_node(node);
    std::vector<boost::shared_ptr<BitSet>> sets;
    for (; accessor->has_current_min_acceptance(); accessor->advance_min_acceptance())
        sets.push_back(accessor->current_min_acceptance_copy());
    return sets;
}

bool Machine::is_divergent(Node const& node, Canceller* canceller) const
{
    std::unique_ptr<MachineAccessor> accessor = new_accessor(divergences_property);
    accessor->setup_for_node(node);
    return accessor->is_divergent(canceller);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> Machine::divergence_path(Node const& node,
                                                                             Canceller* canceller) const
{
    std::unique_ptr<MachineAccessor> accessor = new_accessor(divergences_property);
    accessor->setup_for_node(node);
    return accessor->divergence_path(canceller);
}

std::unique_ptr<Behaviours> Machine::divide_behaviour(Behaviour const&, Task*, Canceller*) const
{
    return nullptr;
}

// The cast picks the general overload; without it the call would choose this one again and recurse
// without end. A machine that overrides only the general overload thus receives this kind of
// behaviour too, and the same holds for the four overloads below.
std::unique_ptr<Behaviours> Machine::divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                      Canceller* canceller) const
{
    return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
}

std::unique_ptr<Behaviours> Machine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                      Canceller* canceller) const
{
    return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
}

std::unique_ptr<Behaviours> Machine::divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                      Canceller* canceller) const
{
    return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
}

std::unique_ptr<Behaviours> Machine::divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                      Canceller* canceller) const
{
    return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
}

std::unique_ptr<Behaviours> Machine::divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                      Canceller* canceller) const
{
    return divide_behaviour(static_cast<Behaviour const&>(behaviour), task, canceller);
}

unsigned int Machine::division_type(Behaviour const&) const
{
    return 0;
}

unsigned int Machine::division_alignment(Behaviour const&) const
{
    panic("Machine::division_alignment: asked for a behaviour that the machine does not divide");
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> Machine::divide_node(Node const&) const
{
    return nullptr;
}

std::vector<boost::intrusive_ptr<Machine>> Machine::component_machines() const
{
    return {};
}

EnumeratedMachine* Machine::view_as_enumerated_machine()
{
    return nullptr;
}

TabularEnumeratedMachine* Machine::view_as_tabular_enumerated_machine()
{
    return nullptr;
}

HighLevelMachine* Machine::view_as_high_level_machine()
{
    return nullptr;
}

std::unique_ptr<ParallelDivergenceChecker> Machine::create_divergence_checker() const
{
    return std::make_unique<ParallelDivergenceChecker>(*this);
}

ParallelDivergenceChecker& Machine::divergence_checker() const
{
    return create_once(divergence_checker_, divergence_checker_mutex, [this] { return create_divergence_checker(); });
}

NodePacker const& Machine::node_packer() const
{
    return create_once(node_packer_, node_packer_mutex, [this] { return std::make_unique<NodePacker>(*this); });
}

void pointer_vector_remove_duplicates(std::vector<std::unique_ptr<Node>>& nodes)
{
    std::sort(nodes.begin(), nodes.end(), [](auto const& a, auto const& b) { return *a < *b; });
    // std::unique only compares neighbours, hence the sort before it: nodes 3, 1, 3 become 1, 3, 3
    // and then 1, 3. Both comparisons go through the pointers, since comparing addresses would
    // keep equal nodes apart.
    auto last = std::unique(nodes.begin(), nodes.end(), [](auto const& a, auto const& b) { return *a == *b; });
    nodes.erase(last, nodes.end());
}

} // namespace Corvane
