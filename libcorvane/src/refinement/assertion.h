#pragma once

// The engine assertion: one decidable check over compiled machines, run once
// on the caller's thread. The base here holds what every check shares: the
// run-once protocol, the link from the caller's canceller to the search, the
// failure records that checkers hand over during the search and the cut-off at
// the desired number of counterexamples. The checks themselves are the
// explorer assertions (explorer_assertion.h and below) and the negation.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "refinement/counterexamples/counterexample.h"
#include "runtime/atomic_reference_counted.h"
#include "runtime/cancellation.h"

namespace Corvane {

class Progress;
class Task;

namespace Cluster {
class Master;
}

// Reference counted: the compiler's strategies make assertions and front ends
// hold them by intrusive pointers. execute runs on the caller's thread;
// add_counterexample may be called from explorer workers at the same time
// (serialised by the counterexample lock); progress may be polled from any
// thread. The other operations are for the thread that executes.
class Assertion : public AtomicReferenceCounted, public Counterexample::Handler {
public:
    using Counterexamples = std::vector<std::unique_ptr<Counterexample>>;

    // Reads the desired counterexample count from the options.
    Assertion();
    ~Assertion() override;

    // 0 negated, 1 property, 2 refinement.
    virtual int kind() const = 0;
    virtual bool is_negated() const { return false; }
    virtual void set_desired_counterexamples(int count) { desired_count_ = static_cast<std::uint32_t>(count); }
    // The counterexamples of the last run that completed.
    virtual Counterexamples const& counterexamples() const { return counterexamples_; }
    // A new snapshot, or null before any run.
    virtual std::unique_ptr<Progress> progress() const = 0;
    // The fewest and the most bytes stored per state.
    virtual std::pair<std::uint32_t, std::uint32_t> per_node_storage() const = 0;
    // Keeps the record while fewer than the desired count are held; cancels the
    // search once that many are.
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override;

    // Runs the check unless it was run already. A run that the caller's
    // canceller cancelled keeps nothing, and the assertion stays not executed.
    void execute(Task* task, Canceller* canceller);
    // The same, with the search spread over the cluster by its master.
    void execute_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller);

    // The result of the last run; meaningless unless executed() holds.
    bool passed() const { return passed_; }
    // Whether a run completed without being cancelled by the caller.
    bool executed() const { return executed_; }

protected:
    virtual bool execute_check(Task* task, Canceller* canceller) = 0;
    virtual bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) = 0;

    std::uint32_t desired_counterexamples() const { return desired_count_; }
    // The canceller that the search of a run polls.
    Canceller& internal_canceller() { return internal_canceller_; }
    // The records held, in order of arrival; only between runs of the search.
    std::vector<std::unique_ptr<Counterexample::Reconstructor>> const& reconstructors() const
    {
        return reconstructors_;
    }
    Counterexamples& mutable_counterexamples() { return counterexamples_; }
    // Destroys every counterexample and failure record.
    void discard_results();

private:
    template <class Check>
    void execute_with(Canceller* canceller, Check const& check);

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
