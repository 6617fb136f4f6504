#pragma once

#include <mutex>
#include <ostream>

#include "runtime/task_monitor.h"

namespace Corvane {

// Writes messages and status lines to a stream, each line indented by a number
// of spaces. Shows neither task starts nor progress values.
class ConsoleTaskMonitor : public TaskMonitor {
public:
    ConsoleTaskMonitor(unsigned int indent, std::ostream& output) : output_(output), indent_(indent) {}

    void task_added(Task*) override {}
    void task_finished(Task* task) override;
    void task_message_output(Task* task, std::string const& message) override;
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task* task) override;

private:
    std::ostream& output_;
    unsigned int indent_;
    std::mutex mutex_;
};

} // namespace Corvane
