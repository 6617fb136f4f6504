#pragma once

// The record that every machine an operator produces carries as its second
// base: which operator made it, from which machine, starting where. It holds
// no behaviour of its own; the wrapped machines and the operators' own result
// machines build on it.

#include <cstdint>
#include <memory>

#include <boost/archive/archive_exception.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include "lts/machine.h"
#include "lts/node.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane {

// The operator, the original machine and its start node. Immutable after
// construction and read by any number of threads; owned by the machine it is a
// base of.
class AlteredMachine {
public:
    // Which operator made a machine; the codes travel in archives.
    enum class AlterationType : std::uint32_t {
        Chase = 0,
        DelayBisimulate = 1,
        Determinism = 2,
        Diamond = 3,
        Enumerate = 4,
        // 5 is reserved: no operator uses it.
        FailureWatchdog = 6,
        LazyEnumerate = 7,
        Normalise = 8,
        PartialOrderReduction = 9,
        Prioritise = 10,
        StrongBisimulate = 11,
        TauLoopFactor = 12,
        TraceWatchdog = 13,
        WeakBisimulate = 14,
    };

    // Takes a reference to the original machine and clones the start node.
    AlteredMachine(boost::intrusive_ptr<Machine> const& original, Node const& start, AlterationType alteration);
    virtual ~AlteredMachine();

    boost::intrusive_ptr<Machine> original_machine() const { return original_machine_; }
    Node const& original_start_node() const { return *original_start_node_; }
    AlterationType alteration() const { return alteration_; }

protected:
    // Empty, for loading: both pointers null.
    AlteredMachine();

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        auto code = static_cast<std::uint32_t>(alteration_);
        archive << original_machine_ << original_start_node_ << code;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        std::uint32_t code = 0;
        archive >> original_machine_ >> original_start_node_ >> code;
        alteration_ = static_cast<AlterationType>(code);
        // Every altered machine has an original and a start node; an archive
        // without them is damaged.
        if (original_machine_ == nullptr || original_start_node_ == nullptr)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    AlterationType alteration_ = AlterationType::Chase;
    boost::intrusive_ptr<Machine> original_machine_;
    std::unique_ptr<Node> original_start_node_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::AlteredMachine, "Corvane::AlteredMachine")
