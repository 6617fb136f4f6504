#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/ptr_container/ptr_vector.hpp>
#include <boost/ptr_container/serialize_ptr_vector.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/shared_ptr.hpp>

#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "runtime/archive_input.h"
#include "runtime/fatal_error.h"

namespace Corvane {

template <class MachineType, class AccessorBase>
class EnumeratedMachineAcceptancesAccessorMixin;

// Adds an explicit list of minimal acceptances per state to a machine. The
// table must hold an entry for every state; the sets are shared, not copied.
template <class MachineBase, class AccessorBase>
class EnumeratedMachineAcceptancesMixin : public MachineBase {
public:
    using AcceptanceList = std::vector<boost::shared_ptr<BitSet>>;
    using Accessor = EnumeratedMachineAcceptancesAccessorMixin<EnumeratedMachineAcceptancesMixin, AccessorBase>;

    EnumeratedMachineAcceptancesMixin() = default;
    EnumeratedMachineAcceptancesMixin(std::initializer_list<EnumeratedMachine::Transition> const& transitions)
        : MachineBase(transitions)
    {}
    // As the plain literal constructor, but a (state, sets) item sets that
    // state's list to the minimised sets.
    EnumeratedMachineAcceptancesMixin(std::initializer_list<typename MachineBase::LiteralItem> const& items)
    {
        this->apply_literal_items(items, [this](typename MachineBase::AcceptanceSets const& item) {
            grow_table(item.first);
            AcceptanceList sets;
            for (auto const& events : item.second) {
                boost::shared_ptr<BitSet> set(new BitSet());
                for (unsigned int event : events)
                    set->insert(event);
                sets.push_back(set);
            }
            minimise_acceptance_set(sets);
            acceptances_[item.first].swap(sets);
        });
    }

    // Takes the list over (the caller's pointer is left null) for the state.
    void add_min_acceptances(unsigned int state, std::unique_ptr<AcceptanceList>& list)
    {
        // The list of the state next in the table is taken in as it is,
        // rather than in place of an empty one made for it.
        if (state == acceptances_.size()) {
            acceptances_.push_back(list.release());
            return;
        }
        grow_table(state);
        acceptances_.replace(state, list.release());
    }
    // Copies the list; the sets themselves are shared.
    void add_min_acceptances(unsigned int state, AcceptanceList const& list)
    {
        auto copy = std::make_unique<AcceptanceList>(list);
        add_min_acceptances(state, copy);
    }

    AcceptanceList const& min_acceptances_of(unsigned int state) const
    {
        CORVANE_ASSERT(state < acceptances_.size());
        return acceptances_[state];
    }
    std::size_t acceptance_table_size() const { return acceptances_.size(); }

    bool initials_are_min_acceptances() const override { return false; }
    AcceptanceList enumerated_minimal_acceptances(unsigned int state) const override
    {
        return min_acceptances_of(state);
    }
    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Machine::Properties properties) const override
    {
        return std::make_unique<Accessor>(*this, properties);
    }

private:
    void grow_table(unsigned int state)
    {
        while (acceptances_.size() <= state)
            acceptances_.push_back(new AcceptanceList());
    }

    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<MachineBase>(*this);
        archive& acceptances_;
        if constexpr (Archive::is_loading::value)
            check_loaded_acceptances();
    }

    // Refuses a loaded table without exactly one list per state, or with a missing set.
    void check_loaded_acceptances() const
    {
        if (acceptances_.size() != this->state_count())
            throw ArchiveError(this->archive_name() + ": it has " + std::to_string(acceptances_.size()) +
                               " acceptance lists for " + std::to_string(this->state_count()) + " states");
        for (AcceptanceList const& list : acceptances_)
            for (auto const& set : list)
                if (set == nullptr)
                    throw ArchiveError(this->archive_name() + ": an acceptance list holds no set");
    }

    boost::ptr_vector<AcceptanceList> acceptances_;
};

// An acceptance list grows only as the archive delivers its sets.
template <class Archive>
void load(Archive& archive, std::vector<boost::shared_ptr<BitSet>>& sets, unsigned int)
{
    archive_input::load_vector(archive, sets);
}

// Reads a state's minimal acceptances from its machine's acceptance table.
template <class MachineType, class AccessorBase>
class EnumeratedMachineAcceptancesAccessorMixin : public AccessorBase {
public:
    EnumeratedMachineAcceptancesAccessorMixin(MachineType const& machine, Machine::Properties properties)
        : AccessorBase(machine, properties), acceptance_machine_(machine)
    {}

    void setup_for_enumerated_node(unsigned int state) override
    {
        AccessorBase::setup_for_enumerated_node(state);
        auto const& list = acceptance_machine_.min_acceptances_of(state);
        list_begin_ = list.data();
        position_ = list_begin_;
        end_ = list_begin_ + list.size();
    }

    BitSet const& current_min_acceptance() override { return **position_; }
    bool has_current_min_acceptance() override { return position_ != end_; }
    void advance_min_acceptance() override { ++position_; }
    void reset_min_acceptance() override { position_ = list_begin_; }
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override { return *position_; }

protected:
    MachineType const& acceptance_machine_;

private:
    boost::shared_ptr<BitSet> const* list_begin_ = nullptr;
    boost::shared_ptr<BitSet> const* position_ = nullptr;
    boost::shared_ptr<BitSet> const* end_ = nullptr;
};

// The explicit machine with minimal acceptances.
using EnumeratedMachineWithAcceptances =
    EnumeratedMachineAcceptancesMixin<MutableEnumeratedMachine, TabularEnumeratedMachineAccessor>;

} // namespace Corvane

namespace Corvane {

extern template class EnumeratedMachineAcceptancesMixin<MutableEnumeratedMachine, TabularEnumeratedMachineAccessor>;
extern template class EnumeratedMachineAcceptancesAccessorMixin<EnumeratedMachineWithAcceptances,
                                                                TabularEnumeratedMachineAccessor>;

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::EnumeratedMachineWithAcceptances, "Corvane::EnumeratedMachineWithAcceptances")

namespace boost::serialization {

// The acceptance table grows only as the archive delivers its lists, and a list
// the archive gives to two states is refused (the table owns each list).
template <class Archive>
void load(Archive& archive, boost::ptr_vector<std::vector<boost::shared_ptr<Corvane::BitSet>>>& lists, unsigned int)
{
    using List = std::vector<boost::shared_ptr<Corvane::BitSet>>;
    std::size_t count = 0;
    archive >> boost::serialization::make_nvp(ptr_container_detail::count(), count);
    lists.clear();
    lists.reserve(std::min<std::size_t>(count, Corvane::archive_input::first_step_bytes / sizeof(void*)));
    for (std::size_t i = 0; i != count; ++i) {
        List* list = nullptr;
        archive >> boost::serialization::make_nvp(ptr_container_detail::item(), list);
        Corvane::archive_input::claim_unique_owner(archive, list, "an acceptance list");
        lists.push_back(list);
    }
}

} // namespace boost::serialization
