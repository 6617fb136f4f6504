/*
 * Wraps a high-level machine so that exploration runs through an accessor that prunes rules, while
 * questions about its nodes, alphabet and markings go to the original. compile analyses the
 * leaves, derives the strong and weak rule relations, and fills the graph that the accessors need,
 * so it must finish before they are used. Behaviours found on the reduced machine are handed back
 * by divide_behaviour as behaviours of the original. A loaded machine has its pointers and node
 * numbers checked by check_loaded.
 */
#include "por/partial_order_reduction_machine.h"

#include <istream>
#include <ostream>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "lts/high_level_node.h"
#include "por/iterative_partial_order_reduction_machine_accessor.h"
#include "por/partial_order_reduction_machine_accessor.h"
#include "por/static_partial_order_reduction_machine_accessor.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane::POR {

namespace {

// A null canceller means that the work cannot be cancelled.
bool cancelled_by(Canceller* canceller)
{
    return canceller != nullptr && canceller->cancelled();
}

// Clones each node, so the copy owns its path and the source behaviour keeps its own. Null entries
// stay in place, which preserves the length and every position.
std::vector<std::unique_ptr<Node>> copy_path(std::vector<std::unique_ptr<Node>> const& path)
{
    std::vector<std::unique_ptr<Node>> copy;
    copy.reserve(path.size());
    for (auto const& node : path)
        copy.push_back(node == nullptr ? nullptr : node->clone());
    return copy;
}

} // namespace

PartialOrderReductionMachine::PartialOrderReductionMachine(boost::intrusive_ptr<Machine> const& machine,
                                                           Node const& root, Mode mode)
    : PartialOrderReductionMachine(machine, root, mode, AlterationType::PartialOrderReduction)
{}

// The view is dereferenced at once to number the graph, so the machine must have a high-level
// view; supports_machine tells beforehand. high_level_machine_ has to be declared ahead of graph_
// in the class, because members are initialised in declaration order.
PartialOrderReductionMachine::PartialOrderReductionMachine(boost::intrusive_ptr<Machine> const& machine,
                                                           Node const& root, Mode mode, AlterationType alteration)
    : AlteredMachine(machine, root, alteration), high_level_machine_(machine->view_as_high_level_machine()),
      mode_(mode), graph_(*high_level_machine_)
{}

PartialOrderReductionMachine::PartialOrderReductionMachine() = default;

PartialOrderReductionMachine::~PartialOrderReductionMachine() = default;

// A null machine is answered with false. Initials must serve as minimal acceptances, because
// divide_behaviour later uses a node's initials as its acceptance.
bool PartialOrderReductionMachine::supports_machine(boost::intrusive_ptr<Machine> const& machine)
{
    HighLevelMachine* high_level = machine == nullptr ? nullptr : machine->view_as_high_level_machine();
    if (high_level == nullptr || !high_level->initials_are_min_acceptances() || high_level->has_divergence_markings())
        return false;
    // compile asks every leaf for its root node and that node's initials, so a leaf without states
    // cannot be handled.
    for (auto const& leaf : high_level->leaf_components())
        if (leaf.state_count == 0)
            return false;
    return true;
}

// Works from leaves to rules to graph, each stage using the results of the one before.
// Cancellation returns early without reporting it, leaving the graph unfinished, so the caller
// must ask the canceller before using the machine.
void PartialOrderReductionMachine::compile(Task* task, Canceller* canceller)
{
    AutoFinishingTask compiling(new Task("Compiling partial-order reduction", task, false));
    auto const& leaves = high_level_machine_->leaf_components();
    std::vector<ComponentInformation> information(leaves.size());
    root_initials_.assign(leaves.size(), BitSet());
    {
        AutoFinishingTask inspecting(new Task("Inspecting components", compiling.task(), true));
        for (std::size_t n = 0; n < leaves.size(); ++n) {
            HighLevelMachine::Component const component = leaves[n];
            BitSet alphabet = component.machine->alphabet(true);
            // One past the largest event, counting tau: an alphabet of 1 and 4 gives 5.
            unsigned int m = alphabet.largest_member() + 1;
            information[n].strong_dependency.set_max_value(m);
            information[n].weak_dependency.set_max_value(m);
            information[n].causality.set_max_value(m);
            compute_component_relations(information[n], component, canceller);
            if (cancelled_by(canceller))
                return;
            compute_coenabled_event_sets(information[n].representatives, component, canceller);
            if (cancelled_by(canceller))
                return;
            // Kept per leaf, at the same index as in leaf_components.
            root_initials_[n] =
                component.enumerated_machine->enumerated_initials(component.enumerated_machine->enumerated_root_node());
            inspecting.set_progress(static_cast<double>(n) / static_cast<double>(leaves.size()));
        }
    }
    RuleRelation strong_relation;
    RuleRelation weak_relation;
    compute_supercombinator_strong_dependency_relation(information, strong_relation, compiling.task(), canceller);
    if (cancelled_by(canceller))
        return;
    compute_supercombinator_weak_dependency_relation(information, weak_relation, compiling.task(), canceller);
    if (cancelled_by(canceller))
        return;
    build_supercombinator_dependency_graph(information, strong_relation, weak_relation, compiling.task(), canceller);
    // Runs last because the candidates are built from this machine, whose graph must be filled by
    // then. The other modes leave candidates_ as it was.
    if (!cancelled_by(canceller) && mode_ == Mode::fast)
        CandidateStubbornSet::construct_complex_candidates(*this, information, candidates_);
}

// Reduction drops rules but does not change the form of a node, so the original's packing layout
// and its node for unpacking both still fit.
std::vector<std::vector<unsigned int>> PartialOrderReductionMachine::node_packed_array_fields() const
{
    return original_machine()->node_packed_array_fields();
}

std::unique_ptr<Node> PartialOrderReductionMachine::node_for_unpacking() const
{
    return original_machine()->node_for_unpacking();
}

// Returns a clone, so callers may alter or keep it without touching the stored start node.
std::unique_ptr<Node> PartialOrderReductionMachine::root_node() const
{
    return original_start_node().clone();
}

bool PartialOrderReductionMachine::initials_are_min_acceptances() const
{
    return original_machine()->initials_are_min_acceptances();
}

bool PartialOrderReductionMachine::has_divergence_markings() const
{
    return original_machine()->has_divergence_markings();
}

bool PartialOrderReductionMachine::is_explicitly_divergent(Node const& node) const
{
    return original_machine()->is_explicitly_divergent(node);
}

// Taken from the original, so events whose rules are pruned at some nodes are still included.
BitSet PartialOrderReductionMachine::alphabet(bool include_tau) const
{
    return original_machine()->alphabet(include_tau);
}

// Takes ownership of the behaviour and wraps it as the only element, matching the single machine
// that component_machines returns.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::one_behaviour(std::unique_ptr<Behaviour> behaviour) const
{
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::move(behaviour));
    return behaviours;
}

// Fallback for kinds of behaviour without an overload of their own; callers must be ready for
// null.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(Behaviour const&, Task*, Canceller*) const
{
    return nullptr;
}

// Rebuilds the behaviour against the original machine with the same trace and event. The path can
// be copied as it is, because both machines use the same nodes.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(TraceBehaviour const& behaviour, Task*,
                                                                           Canceller*) const
{
    return one_behaviour(std::make_unique<TraceBehaviour>(original_machine(), copy_path(behaviour.node_path()),
                                                          behaviour.trace(), behaviour.event()));
}

// Works out the acceptance afresh from the original machine, whose initials are not cut down by
// the pruning.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour,
                                                                           Task*, Canceller*) const
{
    auto const& path = behaviour.node_path();
    Node const* last = nullptr;
    // Searches from the end for the last node that is present: for a path of a, b, null it stops
    // at b. An empty path, or one of nulls alone, leaves the acceptance empty.
    for (auto node = path.rbegin(); node != path.rend() && last == nullptr; ++node)
        last = node->get();
    BitSet acceptance = last == nullptr ? BitSet() : high_level_machine_->initials(*last);
    return one_behaviour(
        std::make_unique<MinAcceptanceBehaviour>(original_machine(), copy_path(path), behaviour.trace(), acceptance));
}

// The loop start index carries over unchanged, since neither the path nor the trace changes
// length.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(LoopBehaviour const& behaviour, Task*,
                                                                           Canceller*) const
{
    return one_behaviour(std::make_unique<LoopBehaviour>(original_machine(), copy_path(behaviour.node_path()),
                                                         behaviour.trace(), behaviour.loop_start_index()));
}

std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task*,
                                                                           Canceller*) const
{
    return one_behaviour(
        std::make_unique<DivergenceBehaviour>(original_machine(), copy_path(behaviour.node_path()), behaviour.trace()));
}

// The only overload that passes the task and canceller on, as each of the others makes just one
// behaviour.
std::unique_ptr<Behaviours> PartialOrderReductionMachine::divide_behaviour(SegmentedBehaviour const& behaviour,
                                                                           Task* task, Canceller* canceller) const
{
    return divide_segmented_parts(behaviour, task, canceller);
}

// The division is always into one part, whatever the behaviour.
unsigned int PartialOrderReductionMachine::division_type(Behaviour const&) const
{
    return 1;
}

unsigned int PartialOrderReductionMachine::division_alignment(Behaviour const&) const
{
    return 0;
}

// The single part is the node itself, in step with component_machines.
std::unique_ptr<std::vector<std::unique_ptr<Node>>> PartialOrderReductionMachine::divide_node(Node const& node) const
{
    auto nodes = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    nodes->push_back(node.clone());
    return nodes;
}

std::vector<boost::intrusive_ptr<Machine>> PartialOrderReductionMachine::component_machines() const
{
    return {original_machine()};
}

// Standard and precise share one accessor class and are not told apart here. The accessor is given
// a reference to this machine, so the machine must outlive it.
std::unique_ptr<MachineAccessor> PartialOrderReductionMachine::new_accessor(Properties properties) const
{
    switch (mode_) {
    case Mode::standard:
    case Mode::precise: return std::make_unique<PartialOrderReductionMachineAccessor>(*this, properties);
    case Mode::hybrid: return std::make_unique<IterativePartialOrderReductionMachineAccessor>(*this, properties);
    case Mode::fast: return std::make_unique<StaticPartialOrderReductionMachineAccessor>(*this, properties);
    }
    // Reached only if mode_ holds a value outside the enum; check_loaded refuses values above fast
    // when they come from an archive.
    CORVANE_UNREACHABLE();
}

// Raises the same archive error as the graph's own check, so a caller can handle both alike.
void PartialOrderReductionMachine::refuse_loaded_archive()
{
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

// The stored view, the original machine's view and the graph's machine must be one object, or the
// graph's node numbers would describe another machine's rules. The range test relies on fast
// having the highest value: a mode added after it would be refused.
void PartialOrderReductionMachine::check_loaded() const
{
    if (static_cast<std::uint8_t>(mode_) > static_cast<std::uint8_t>(Mode::fast) || high_level_machine_ == nullptr ||
        original_machine()->view_as_high_level_machine() != high_level_machine_ ||
        graph_.machine() != high_level_machine_)
        refuse_loaded_archive();
    for (CandidateStubbornSet const& candidate : candidates_)
        check_loaded_nodes(candidate.nodes());
}

void PartialOrderReductionMachine::check_loaded_nodes(BitSet const& nodes) const
{
    // An empty set has no largest member, so it is let through before that is asked for.
    if (!nodes.empty() && nodes.largest_member() >= graph_.node_count())
        refuse_loaded_archive();
}

// Reads a whole line and compares it exactly, so a trailing space makes it unknown. An unknown
// name sets failbit, and in each failing case mode keeps its old value.
std::istream& operator>>(std::istream& stream, PartialOrderReductionMachine::Mode& mode)
{
    using Mode = PartialOrderReductionMachine::Mode;
    std::string line;
    std::getline(stream, line);
    if (stream.fail())
        return stream;
    if (line == "fast")
        mode = Mode::fast;
    else if (line == "hybrid")
        mode = Mode::hybrid;
    else if (line == "precise")
        mode = Mode::precise;
    else if (line == "default")
        mode = Mode::standard;
    else
        stream.setstate(std::ios::failbit);
    return stream;
}

// The names must match those operator>> accepts, or a printed mode could not be read back;
// standard is spelled default in both. No newline is written.
std::ostream& operator<<(std::ostream& stream, PartialOrderReductionMachine::Mode mode)
{
    using Mode = PartialOrderReductionMachine::Mode;
    switch (mode) {
    case Mode::standard: return stream << "default";
    case Mode::precise: return stream << "precise";
    case Mode::hybrid: return stream << "hybrid";
    case Mode::fast: return stream << "fast";
    }
    // A value outside the enum prints nothing.
    return stream;
}

} // namespace Corvane::POR
