#pragma once

// A machine that stands in for another and counts what its accessors are
// asked, optionally throwing once a number of states has been set up: for the
// checker's edge cases and for failures raised on explorer workers.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "lts/machine.h"
#include "lts/machine_accessor.h"

namespace Corvane::Testing {

// Counts shared by every accessor of one machine; any thread may update them.
struct AccessorCounts {
    std::atomic<unsigned int> setup_for_node{0};
    std::atomic<unsigned int> setup_for_event{0};
    // Throws from setup_for_node when this many states were set up (0: never).
    unsigned int throw_at = 0;
};

class AccessorFailure : public std::runtime_error {
public:
    AccessorFailure() : std::runtime_error("the accessor failed") {}
};

// Forwards everything to an accessor of the inner machine.
class CountingAccessor : public MachineAccessor {
public:
    CountingAccessor(Machine const& machine, std::unique_ptr<MachineAccessor> inner, AccessorCounts& counts)
        : MachineAccessor(machine, 0), inner_(std::move(inner)), counts_(counts)
    {}
    void setup_for_node(Node const& node) override
    {
        unsigned int const count = ++counts_.setup_for_node;
        if (counts_.throw_at != 0 && count == counts_.throw_at)
            throw AccessorFailure();
        MachineAccessor::setup_for_node(node);
        inner_->setup_for_node(node);
    }
    void setup_for_event(unsigned int event) override
    {
        ++counts_.setup_for_event;
        inner_->setup_for_event(event);
    }
    BitSet const& initials() override { return inner_->initials(); }
    bool is_explicitly_divergent() const override { return inner_->is_explicitly_divergent(); }
    bool is_divergent(Canceller* canceller) const override { return inner_->is_divergent(canceller); }
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const override
    {
        return inner_->divergence_path(canceller);
    }
    std::uint64_t divergence_visited_states() const override { return inner_->divergence_visited_states(); }
    Node const& current_after() override { return inner_->current_after(); }
    unsigned int current_after_event() override { return inner_->current_after_event(); }
    bool has_current_after() override { return inner_->has_current_after(); }
    void advance_after() override { inner_->advance_after(); }
    void reset_after() override { inner_->reset_after(); }
    BitSet const& current_min_acceptance() override { return inner_->current_min_acceptance(); }
    bool has_current_min_acceptance() override { return inner_->has_current_min_acceptance(); }
    void advance_min_acceptance() override { inner_->advance_min_acceptance(); }
    void reset_min_acceptance() override { inner_->reset_min_acceptance(); }
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override { return inner_->current_min_acceptance_copy(); }

private:
    std::unique_ptr<MachineAccessor> inner_;
    AccessorCounts& counts_;
};

// Shares the inner machine's nodes, so nodes of either may be used with both.
// Not archivable, so it is never compacted.
class CountingMachine : public Machine {
public:
    explicit CountingMachine(MachinePtr const& inner) : inner_(inner) {}
    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override
    {
        return inner_->node_packed_array_fields();
    }
    std::unique_ptr<Node> node_for_unpacking() const override { return inner_->node_for_unpacking(); }
    std::unique_ptr<Node> root_node() const override { return inner_->root_node(); }
    bool initials_are_min_acceptances() const override { return inner_->initials_are_min_acceptances(); }
    bool has_divergence_markings() const override { return inner_->has_divergence_markings(); }
    bool is_explicitly_divergent(Node const& node) const override { return inner_->is_explicitly_divergent(node); }
    BitSet alphabet(bool include_tau) const override { return inner_->alphabet(include_tau); }
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override
    {
        return std::make_unique<CountingAccessor>(*this, inner_->new_accessor(properties), counts);
    }

    mutable AccessorCounts counts;

private:
    MachinePtr inner_;
};

} // namespace Corvane::Testing
