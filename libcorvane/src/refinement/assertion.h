#pragma once

// The engine assertion: one decidable check over compiled machines that front
// ends run once and then read. This file holds the base every check shares:
// the run-once protocol, the link of the caller's canceller to the check's own,
// and the collection of failure records up to the desired number of
// counterexamples. The checks themselves (refinement, deadlock and divergence
// freedom, negation) derive from it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "refinement/counterexamples/counterexample.h"
#include "refinement/progress.h"
#include "runtime/atomic_reference_counted.h"
#include "runtime/cancellation.h"

namespace Corvane {

class Task;

namespace Cluster {
class Master;
}

// Reference counted. execute runs on the caller's thread; add_counterexample
// may come from any explorer worker; progress may be polled from any thread.
class Assertion : public AtomicReferenceCounted {
public:
    using Counterexamples = std::vector<std::unique_ptr<Counterexample>>;

    // Reads the desired count from "refinement.desired_counterexample_count".
    Assertion();
    virtual ~Assertion();

    // 0 negated, 1 property, 2 refinement.
    virtual unsigned int kind() const = 0;
    virtual bool is_negated() const { return false; }
    virtual void set_desired_counterexamples(int count) { desired_count_ = static_cast<std::uint32_t>(count); }
    virtual Counterexamples const& counterexamples() const { return counterexamples_; }
    // A snapshot; empty before the first run ends.
    virtual std::unique_ptr<Progress> progress() const = 0;
    // The fewest and the most bytes stored per state.
    virtual std::pair<std::uint32_t, std::uint32_t> per_node_storage() const = 0;
    // Keeps the record (leaving the argument empty) until the desired count is
    // reached; the record that reaches it cancels the search.
    virtual void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record);

    // Runs the check once; a run the caller cancelled leaves the assertion
    // unexecuted, without counterexamples, to be run again.
    void execute(Task* task, Canceller* canceller);
    void execute_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller);
    bool passed() const { return passed_; }
    bool executed() const { return executed_; }

protected:
    virtual bool execute_check(Task* task, Canceller* canceller) = 0;
    virtual bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) = 0;

    // What the search polls: cancelled at the desired count or with the caller's canceller.
    Canceller& internal_canceller() { return internal_canceller_; }
    Counterexamples& mutable_counterexamples() { return counterexamples_; }
    std::vector<std::unique_ptr<Counterexample::Reconstructor>>& reconstructors() { return reconstructors_; }

private:
    template <class Check>
    void run_once(Canceller* canceller, Check const& check);

    Canceller internal_canceller_;
    std::mutex counterexample_mutex_;
    Counterexamples counterexamples_;
    std::vector<std::unique_ptr<Counterexample::Reconstructor>> reconstructors_;
    bool executed_ = false;
    bool passed_ = false;
    std::uint32_t desired_count_;
};

using AssertionPtr = boost::intrusive_ptr<Assertion>;

} // namespace Corvane
