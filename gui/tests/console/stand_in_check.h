#pragma once

// Assertions whose checks a test steers: a compiler assertion that compiles into a stand-in engine check
// (or fails to compile with a given text), whose check waits until the test opens it, whose progress is
// what the test sets, and whose verdict and bytes per state are the test's.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QSharedPointer>

#include "assertions/assertion.h"
#include "core/input/interactive_assertion.h"
#include "core/input/interactive_session.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"

namespace Corvane::GUI::Testing {

// What the test sets, read by the stand-in on the check's thread.
struct CheckControl {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Null: the check has no progress to show.
    std::unique_ptr<BFSProgress> progress;
    bool passes = false;
    std::pair<std::uint32_t, std::uint32_t> bytes{16, 16};
    // Not empty: the compilation fails with this text.
    std::string compile_error;
    // The compilation waits while this holds.
    bool hold_compilation = false;

    void set_progress(std::unique_ptr<BFSProgress> next)
    {
        std::lock_guard<std::mutex> const lock(mutex);
        progress = std::move(next);
    }
    void release_compilation()
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            hold_compilation = false;
        }
        changed.notify_all();
    }
    // Lets the check end.
    void open_check()
    {
        {
            std::lock_guard<std::mutex> const lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// A compiler error whose text is given.
class TextError : public ProcessCompiler::CompilerError {
public:
    explicit TextError(std::string text) : text_(std::move(text)) {}
    ProcessCompiler::SessionPrinter& pretty_print(ProcessCompiler::SessionPrinter& printer) const override
    {
        return printer << text_;
    }

private:
    std::string text_;
};

class StandInCheck : public Corvane::Assertion {
public:
    explicit StandInCheck(std::shared_ptr<CheckControl> control) : control_(std::move(control)) {}

    int kind() const override { return 1; }
    std::unique_ptr<Progress> progress() const override
    {
        std::lock_guard<std::mutex> const lock(control_->mutex);
        return control_->progress ? control_->progress->clone() : nullptr;
    }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override
    {
        std::lock_guard<std::mutex> const lock(control_->mutex);
        return control_->bytes;
    }

protected:
    bool execute_check(Corvane::Task*, Canceller* canceller) override
    {
        std::unique_lock<std::mutex> lock(control_->mutex);
        // The canceller tells nobody: it is looked at every few milliseconds.
        while (!control_->open && !(canceller && canceller->cancelled()))
            control_->changed.wait_for(lock, std::chrono::milliseconds(5));
        return control_->passes;
    }
    bool execute_check_using_cluster(Cluster::Master&, Corvane::Task* task, Canceller* canceller) override
    {
        return execute_check(task, canceller);
    }

private:
    std::shared_ptr<CheckControl> control_;
};

class StandInAssertion : public ProcessCompiler::Assertion {
public:
    StandInAssertion(ProcessCompiler::Session& session, std::shared_ptr<CheckControl> control, std::string text)
        : ProcessCompiler::Assertion(session, "test", std::move(text)), control_(std::move(control))
    {}

    std::uint8_t kind() const override { return 1; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Corvane::Task*, Canceller* canceller) override
    {
        {
            std::unique_lock<std::mutex> lock(control_->mutex);
            while (control_->hold_compilation && !(canceller && canceller->cancelled()))
                control_->changed.wait_for(lock, std::chrono::milliseconds(5));
            if (canceller && canceller->cancelled())
                throw CancelledException();
        }
        if (!control_->compile_error.empty())
            throw TextError(control_->compile_error);
        return new StandInCheck(control_);
    }

private:
    std::shared_ptr<CheckControl> control_;
};

// A stand-in added to the session as if typed at the console, after the script's assertions.
inline QSharedPointer<InteractiveAssertion> add_stand_in(InteractiveSession& session,
                                                         std::shared_ptr<CheckControl> const& control,
                                                         std::string const& text = "STAND_IN")
{
    std::unique_ptr<ProcessCompiler::Assertion> owned =
        std::make_unique<StandInAssertion>(*session.session(), control, text);
    ProcessCompiler::Assertion& assertion = *owned;
    auto const interactive = QSharedPointer<InteractiveAssertion>::create(session.session(), assertion, owned);
    session.add_assertion(interactive, false);
    return interactive;
}

// Storage figures with stores of their own (identities from `first_store` on), so that sums count each.
inline CachingStorageManager::Statistics storage(std::uint32_t cache, std::uint32_t blocks, std::uint64_t compressed,
                                                 std::uint64_t ultimate, std::uint64_t first_store)
{
    return CachingStorageManager::Statistics(cache, blocks, 0, 0,
                                             BackingStore::Statistics({first_store}, compressed, 0),
                                             BackingStore::Statistics({first_store + 1}, ultimate, 0));
}

// A breadth-first record: `states` states over `plies` finished plies, twice as many transitions, the
// given storage in the done store and nothing elsewhere.
inline std::unique_ptr<BFSProgress> bfs_progress(unsigned long states, unsigned plies,
                                                 CachingStorageManager::Statistics const& done = {},
                                                 unsigned long divergence_states = 0)
{
    std::vector<unsigned long> per_ply(plies, plies ? states / plies : 0);
    return std::make_unique<BFSProgress>(4, states, 2 * states, divergence_states, plies, 0, 0, per_ply,
                                         std::vector<unsigned long>(plies, 0), CachingStorageManager::Statistics(),
                                         done, CachingStorageManager::Statistics(),
                                         CachingStorageManager::Statistics());
}

} // namespace Corvane::GUI::Testing
