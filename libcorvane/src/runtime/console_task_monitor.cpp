/*
 * Writes task messages and status lines to one stream under a mutex, so that a message's lines
 * stay together when tasks report from several threads.
 */
#include "runtime/console_task_monitor.h"

#include <string_view>

#include "runtime/task.h"

namespace Corvane {

void ConsoleTaskMonitor::task_finished(Task* task)
{
    // The task ends its life here: no caller may use the pointer afterwards.
    delete task;
}

void ConsoleTaskMonitor::task_message_output(Task*, std::string const& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string_view rest(message);
    // Each line ends at a line feed; a final line feed adds no empty line.
    while (!rest.empty()) {
        // Without a line feed `end` is npos and substr takes all that remains: "a\nb" gives two
        // lines.
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        output_ << std::string(indent_, ' ') << line << '\n';
        output_.flush();
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

void ConsoleTaskMonitor::task_status_line_updated(Task* task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    output_ << std::string(indent_, ' ') << task->get_status_line() << '\n';
    output_.flush();
}

} // namespace Corvane
