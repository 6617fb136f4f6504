#pragma once

// The reduction machine for the failures and failures-divergences models.
// Refusals and divergences depend on which visible events and which tau steps
// a state offers, so its accessors add two conditions to the plain ones: a
// reduced state keeps either all of its enabled visible rules or none, and a
// state that can do tau keeps a tau rule as a key action (removal variant) or
// prefers one as its key action (iterative variant).

#include <cstdint>
#include <memory>

#include <boost/serialization/access.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>

#include "lts/bit_set.h"
#include "por/iterative_partial_order_reduction_machine_accessor.h"
#include "por/partial_order_reduction_machine.h"
#include "por/partial_order_reduction_machine_accessor.h"

namespace Corvane::POR {

// Built and compiled by one thread, then shared read-only by its accessors.
class FailuresDivergencesPartialOrderReductionMachine : public PartialOrderReductionMachine {
public:
    // The failures-divergences reduction's code in the AlteredMachine part.
    static constexpr auto alteration_type = static_cast<AlterationType>(5);

    FailuresDivergencesPartialOrderReductionMachine(boost::intrusive_ptr<Machine> const& machine, Node const& root,
                                                    Mode mode);
    // Empty, for loading.
    FailuresDivergencesPartialOrderReductionMachine();
    ~FailuresDivergencesPartialOrderReductionMachine() override;

    // The base analysis, then the rules sorted into visible and tau rules.
    void compile(Task* task, Canceller* canceller) override;
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;

    BitSet const& visible_action_nodes() const { return visible_; }
    BitSet const& invisible_action_nodes() const { return invisible_; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << boost::serialization::base_object<PartialOrderReductionMachine>(*this);
        archive << visible_ << invisible_;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> boost::serialization::base_object<PartialOrderReductionMachine>(*this);
        archive >> visible_ >> invisible_;
        check_loaded_nodes(visible_);
        check_loaded_nodes(invisible_);
        if (alteration() != alteration_type)
            refuse_loaded_archive();
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    BitSet visible_;
    BitSet invisible_;
};

// The removal variant (modes default and precise): the last tau key action may
// not leave, and once a visible rule leaves as a non-key, all visible rules
// leave in the same attempt. One per explorer thread.
class FailuresDivergencesPartialOrderReductionMachineAccessor : public PartialOrderReductionMachineAccessor {
public:
    FailuresDivergencesPartialOrderReductionMachineAccessor(
        FailuresDivergencesPartialOrderReductionMachine const& machine, Machine::Properties properties);
    ~FailuresDivergencesPartialOrderReductionMachineAccessor() override;

protected:
    bool add_to_removal(unsigned int node) override;
    bool remove_key_action(unsigned int node) override;
    void initialize() override;
    void backtrack_set_changes() override;
    void save_set_changes() override;

private:
    bool remove_all_visible_actions();

    std::uint32_t saved_invisible_key_count_ = 0;
    std::uint32_t invisible_key_count_ = 0;
    bool visible_removed_ = false;
    bool saved_visible_removed_ = false;
    BitSet const* visible_;
    BitSet const* invisible_;
};

// The iterative variant (modes hybrid and fast): tau rules are preferred as
// key actions, and an enabled visible rule brings every visible rule into the
// set. One per explorer thread.
class IterativeFailuresDivergencesPartialOrderReductionMachineAccessor
    : public IterativePartialOrderReductionMachineAccessor {
public:
    IterativeFailuresDivergencesPartialOrderReductionMachineAccessor(
        FailuresDivergencesPartialOrderReductionMachine const& machine, Machine::Properties properties);
    ~IterativeFailuresDivergencesPartialOrderReductionMachineAccessor() override;

protected:
    void add_to_set(unsigned int node) override;
    unsigned int node_to_make_key_action() const override;

private:
    BitSet const* visible_;
    BitSet const* invisible_;
};

} // namespace Corvane::POR

BOOST_CLASS_EXPORT_KEY2(Corvane::POR::FailuresDivergencesPartialOrderReductionMachine,
                        "Corvane::POR::FailuresDivergencesPartialOrderReductionMachine")
