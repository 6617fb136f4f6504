#pragma once

// Normalisation: the form the SPEC side of every refinement takes before a
// check. A subset construction over tau closures turns an explicit machine
// into one without tau and with at most one transition per event from each
// state; each state stands for a tau-closed set of input states and carries
// that set's minimal acceptances (failures models), and every divergent set
// becomes one shared divergent state (failures-divergences), which stands for
// the divergent input states of the sets that led to it. A strong
// bisimulation then merges equivalent states. Sets are interned as compact
// packed byte strings.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/operator.h"
#include "lts/variable_sized_packed_int_array.h"
#include "runtime/hash.h"

namespace Corvane {

// A set of state numbers packed into one block from safe_malloc, freed with
// free: the count, the byte length of the values, then the values in the
// packer's width.
struct PackedIntSet {
    std::uint32_t count;
    std::uint32_t byte_length;

    unsigned char* values() { return reinterpret_cast<unsigned char*>(this + 1); }
    unsigned char const* values() const { return reinterpret_cast<unsigned char const*>(this + 1); }
};

// The hash of a packed set's value bytes.
struct hash_packed_int_set {
    std::size_t operator()(PackedIntSet const* set) const
    {
        return set == nullptr ? 0 : hash_bytes(set->values(), set->byte_length);
    }
};

// Equality of packed sets by content; the null pointer equals only itself.
struct eq_packed_int_sets {
    bool operator()(PackedIntSet const* a, PackedIntSet const* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        return a->byte_length == b->byte_length && std::memcmp(a->values(), b->values(), a->byte_length) == 0;
    }
};

// A new packed set holding the values in order; the caller frees it with free.
PackedIntSet* pack_set(std::vector<unsigned int>& values, VariableSizedPackedIntArray& packer);

// The number of states from which a closure is completed by a team of all of
// a normalisation's workers; 0 (as it starts) leaves it to the size of the
// input and the number of workers. Tests lower it.
std::size_t& smallest_team_closure();

// One application on the calling thread; see Operator.
class Normalise : public EnumeratedOperator {
public:
    using EnumeratedOperator::EnumeratedOperator;
    ~Normalise() override;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    // The subset construction alone; null when cancelled.
    boost::intrusive_ptr<Machine> execute_normalisation(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller);
    // Hands over the relation of the last run with node maps (then null).
    std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result) override;
    std::string operator_verb() const override { return "Normalising"; }
    bool should_attempt_delabel() const override { return true; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::Normalise;
    }

private:
    // Each normal-form state to the input states it stands for.
    std::unique_ptr<InterMachineNodeRelation> relation_;
};

} // namespace Corvane
