#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/shared_ptr.hpp>

#include "lts/int_node.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// A machine whose nodes are state numbers, dense from 0 in creation order,
// with number-based forms of the node queries.
class EnumeratedMachine : public Machine {
public:
    struct Transition {
        unsigned int source;
        unsigned int event;
        unsigned int target;

        friend bool operator<(Transition const& a, Transition const& b)
        {
            return std::tie(a.source, a.event, a.target) < std::tie(b.source, b.event, b.target);
        }
        friend bool operator==(Transition const& a, Transition const& b)
        {
            return a.source == b.source && a.event == b.event && a.target == b.target;
        }
    };

    class CantHandleMinaccs : public std::runtime_error {
    public:
        CantHandleMinaccs() : std::runtime_error("Can't Handle minaccs in this machine.") {}
    };
    class CantHandleDivergences : public std::runtime_error {
    public:
        CantHandleDivergences() : std::runtime_error("Can't add divergences to this machine.") {}
    };

    std::unique_ptr<Node> root_node() const override { return std::make_unique<IntNode>(root_); }
    std::unique_ptr<Node> node_for_unpacking() const override { return std::make_unique<IntNode>(); }
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;
    EnumeratedMachine* view_as_enumerated_machine() override { return this; }

    virtual unsigned int enumerated_root_node() const { return root_; }
    virtual BitSet enumerated_initials(unsigned int state) const;
    virtual std::set<unsigned int> enumerated_afters(unsigned int state, unsigned int event) const;
    virtual std::vector<boost::shared_ptr<BitSet>> enumerated_minimal_acceptances(unsigned int state) const;
    virtual bool enumerated_is_explicitly_divergent(unsigned int state) const;
    virtual bool enumerated_is_divergent(unsigned int state) const;
    virtual std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Properties properties) const = 0;

protected:
    unsigned int root_ = 0;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Machine>(*this);
        archive& root_;
    }
};

// An accessor of an enumerated machine, which can also be set up by state number.
class EnumeratedMachineAccessor : public MachineAccessor {
public:
    using MachineAccessor::MachineAccessor;

    virtual void setup_for_enumerated_node(unsigned int state) = 0;

protected:
    IntNode after_node_;
};

// Stops the process when a 32-bit count of states or transitions would wrap:
// a wrapped count would silently corrupt the machine. Checked for every state
// a machine is given, so only the failure is a call.
[[noreturn]] void explicit_machine_limit_exceeded(std::uint64_t count, char const* what);
inline void check_explicit_machine_limit(std::uint64_t count, char const* what)
{
    if (count > std::numeric_limits<std::uint32_t>::max()) [[unlikely]]
        explicit_machine_limit_exceeded(count, what);
}

template <class Archive>
void serialize(Archive& archive, EnumeratedMachine::Transition& transition, unsigned int)
{
    archive& transition.source;
    archive& transition.event;
    archive& transition.target;
}

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::EnumeratedMachine)
BOOST_CLASS_EXPORT_KEY2(Corvane::EnumeratedMachine, "Corvane::EnumeratedMachine")
BOOST_CLASS_EXPORT_KEY2(Corvane::EnumeratedMachine::Transition, "Corvane::EnumeratedMachine::Transition")
