#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/divergence_checker.h"

namespace Corvane {

// A cursor over one machine for one thread: set up for a node, it answers that
// node's initials, transitions, minimal acceptances and divergence. The machine
// must outlive the accessor.
//
// Protocol: setup_for_node(n); read initials() and the minimal acceptances
// before narrowing the after cursor with setup_for_event(e); walk transitions
// with has_current_after / current_after_event / current_after / advance_after.
// current_after() is overwritten by the next move; clone it to keep it.
class MachineAccessor : private boost::noncopyable {
public:
    MachineAccessor(Machine const& machine, Machine::Properties properties);
    virtual ~MachineAccessor();

    // Points the accessor at the node, which must stay alive and unchanged
    // while the accessor answers for it; resets both cursors.
    virtual void setup_for_node(Node const& node);
    // Restricts the after cursor to one event (0: every event) and resets it.
    virtual void setup_for_event(unsigned int event) = 0;
    // Valid until the next setup_for_node.
    virtual BitSet const& initials() = 0;

    virtual bool is_explicitly_divergent() const;
    // These need an accessor made with the divergence property.
    virtual bool is_divergent(Canceller* canceller) const;
    virtual std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const;
    virtual std::uint64_t divergence_visited_states() const;
    // Whether a node diverges exactly when it is explicitly divergent or an
    // unbounded run of the accessor's own internal moves starts there (as the
    // machine's divergence checker searches); false for an accessor that
    // answers otherwise.
    virtual bool diverges_by_own_internal_moves() const { return true; }

    virtual Node const& current_after() = 0;
    virtual unsigned int current_after_event() = 0;
    virtual bool has_current_after() = 0;
    virtual void advance_after() = 0;
    virtual void reset_after() = 0;

    virtual BitSet const& current_min_acceptance() = 0;
    virtual bool has_current_min_acceptance() = 0;
    virtual void advance_min_acceptance() = 0;
    virtual void reset_min_acceptance() = 0;
    // The current minimal acceptance in a form that may be kept.
    virtual boost::shared_ptr<BitSet> current_min_acceptance_copy() = 0;
    // Whether some minimal acceptance of the node is empty: it can refuse every
    // event. Moves the acceptance cursor on from where it stands, leaving it
    // anywhere.
    virtual bool has_empty_min_acceptance();

    Machine const& machine() const { return machine_; }
    Node const* current_node() const { return current_node_; }

protected:
    DivergenceChecker* divergence_worker() const { return divergence_worker_.get(); }

private:
    std::unique_ptr<DivergenceChecker> divergence_worker_;
    Machine const& machine_;
    Node const* current_node_ = nullptr;
};

} // namespace Corvane
