#pragma once

// How a program watches the engine's work. The engine reports a tree of tasks
// (compilations, checks and their steps); liborvel numbers them and forwards
// their events to the one active progress reporter. A program derives its own
// reporter or uses one that writes the texts to a file or a stream.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "orvel/export.h"

namespace Orvel {

// Tasks are numbered from 1 in the order they are made, process-wide.
using TaskId = std::int64_t;

// Receives the events of every task while it is the active reporter; at most
// one reporter is active at a time. The callbacks run on whichever thread made
// the change, one at a time, in one order for all threads. A callback must not
// call activate, deactivate or an operation that makes a task: those raise
// PreconditionError there. An exception out of task_started, task_message_output
// or task_status_updated reaches the operation that made the event; one out of
// task_finished is written to standard error.
//
// A reporter may be destroyed on any thread while others report: destroying
// the active one deactivates it. The base destructor runs only after the parts
// of a derived class are gone, so a derived class whose callbacks use its own
// members calls withdraw() first in its destructor, as the reporters below do.
class ORVEL_EXPORT ProgressReporter {
public:
    // The parent id of a task that has none.
    static constexpr TaskId INVALID_TASK = 0;

    ProgressReporter();
    // Deactivates the reporter when it is the active one (withdraw()).
    virtual ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Makes this reporter the active one, in place of any other.
    virtual void activate();
    // Leaves no reporter active, whichever one was.
    virtual void deactivate();
    // Deactivates this reporter when it is the active one (another active
    // reporter stays), and returns once no callback runs in it: a callback in
    // progress on another thread ends first, and none starts afterwards.
    // Within one of its own callbacks it returns at once. Never throws.
    void withdraw() noexcept;

    // The base class ignores every event.
    virtual void task_started(TaskId id, TaskId parent_id, const std::string& name);
    virtual void task_finished(TaskId id);
    virtual void task_message_output(TaskId id, const std::string& text);
    virtual void task_status_updated(TaskId id, const std::string& text);

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// Writes every message and status line to a file exactly as received (no task
// id, separator or line end added). A file that cannot be opened gives a
// reporter that writes nothing. deactivate closes the file for good.
class ORVEL_EXPORT FileProgressReporter : public ProgressReporter {
public:
    explicit FileProgressReporter(const std::string& path);
    ~FileProgressReporter() override;

    void deactivate() override;
    void task_message_output(TaskId id, const std::string& text) override;
    void task_status_updated(TaskId id, const std::string& text) override;

private:
    std::mutex mutex_;
    std::ofstream stream_;
};

// Writes every message and status line to a stream exactly as received;
// deactivate flushes it.
class ORVEL_EXPORT StreamProgressReporter : public ProgressReporter {
public:
    enum StreamIdentifier { StdOut = 0, StdErr = 1 };

    explicit StreamProgressReporter(StreamIdentifier identifier);
    // The stream must outlive the reporter.
    explicit StreamProgressReporter(std::ostream& stream);
    ~StreamProgressReporter() override;

    void deactivate() override;
    void task_message_output(TaskId id, const std::string& text) override;
    void task_status_updated(TaskId id, const std::string& text) override;

private:
    std::mutex mutex_;
    std::ostream& stream_;
};

} // namespace Orvel
