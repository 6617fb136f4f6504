#include "lts/operators/enumerate.h"

#include <memory>
#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/machine_accessor.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/node_packer.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"
#include "storage/hash_table_node_map.h"

namespace Corvane {

namespace {

constexpr unsigned int enumerate_status_interval = 10000;

// One depth-first enumeration into an output of the given type; the type says
// whether minimal acceptances and divergence marks are copied.
template <class Output>
class Exploration {
public:
    static constexpr bool acceptances = !std::is_same_v<Output, MutableEnumeratedMachine>;
    static constexpr bool divergences = std::is_same_v<Output, EnumeratedMachineWithDivergences>;

    Exploration(Machine const& input, Machine::Properties properties, Task* task,
                PackedInterMachineNodeRelation* relation)
        : input_(input), accessor_(input.new_accessor(properties)), map_(input), scratch_(input.node_for_unpacking()),
          output_(new Output()), task_(task), relation_(relation)
    {}

    // The finished output, or null when the canceller was found cancelled.
    boost::intrusive_ptr<Output> run(Node const& root, Canceller* canceller)
    {
        output_->set_enumerated_root(number(root));
        unsigned int expanded = 0;
        while (!stack_.empty()) {
            auto [packed, state] = stack_.back();
            stack_.pop_back();
            input_.node_packer().unpack_node(packed, *scratch_);
            expand(state);
            if (++expanded % enumerate_status_interval == 0) {
                if (canceller != nullptr && canceller->cancelled())
                    return nullptr;
                task_->set_status_line(boost::format("Constructed %1$d states and %2$d transitions") %
                                       output_->next_new_node() % output_->transition_count());
            }
        }
        output_->finalise();
        return output_;
    }

private:
    // The state number of the node, taking a new one (and pushing the node)
    // when the node is met for the first time.
    unsigned int number(Node const& node)
    {
        auto found = map_.lookup_or_insert(node, output_->next_new_node());
        if (found.inserted) {
            output_->take_new_node();
            stack_.emplace_back(found.packed, *found.value);
            if (relation_ != nullptr)
                relation_->insert(*found.value, found.packed);
        }
        return *found.value;
    }

    void expand(unsigned int state)
    {
        accessor_->setup_for_node(*scratch_);
        for (; accessor_->has_current_after(); accessor_->advance_after()) {
            unsigned int const event = accessor_->current_after_event();
            output_->add_transition(state, event, number(accessor_->current_after()));
        }
        if constexpr (acceptances) {
            auto list = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>();
            for (accessor_->reset_min_acceptance(); accessor_->has_current_min_acceptance();
                 accessor_->advance_min_acceptance())
                list->push_back(accessor_->current_min_acceptance_copy());
            output_->add_min_acceptances(state, list);
        }
        if constexpr (divergences) {
            if (accessor_->is_divergent(nullptr))
                output_->mark_as_divergent(state);
        }
    }

    Machine const& input_;
    std::unique_ptr<MachineAccessor> accessor_;
    HashTableNodeMap<unsigned int> map_;
    std::unique_ptr<Node> scratch_;
    boost::intrusive_ptr<Output> output_;
    // Packed nodes (kept in the map's store) waiting to be expanded, with their numbers.
    std::vector<std::pair<void const*, unsigned int>> stack_;
    Task* task_;
    PackedInterMachineNodeRelation* relation_;
};

template <class Output>
boost::intrusive_ptr<TabularEnumeratedMachine> enumerate(Machine const& input, Machine::Properties properties,
                                                         Node const& root, Task* task,
                                                         PackedInterMachineNodeRelation* relation, Canceller* canceller)
{
    Exploration<Output> exploration(input, properties, task, relation);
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
