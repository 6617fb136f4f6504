// Progress reporters: the base that the proxy task monitor calls, and the two
// that write the texts they receive to a file or a stream.

#include "orvel/tasks/progress_reporter.h"

#include <iostream>

#include "api/precondition.h"
#include "api/progress.h"

namespace Orvel {

namespace {

void write(std::mutex& mutex, std::ostream& stream, std::string const& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

// Room for state the base may need later without changing the class's layout.
struct ProgressReporter::Data {};

ProgressReporter::ProgressReporter() : data_(std::make_unique<Data>())
{}

ProgressReporter::~ProgressReporter()
{
    withdraw();
}

void ProgressReporter::activate()
{
    ProxyTaskMonitor::instance().activate(*this, FunctionText::reporter_activate);
}

void ProgressReporter::deactivate()
{
    ProxyTaskMonitor::instance().deactivate(FunctionText::reporter_deactivate);
}

void ProgressReporter::withdraw() noexcept
{
    ProxyTaskMonitor::instance().release(*this);
}

void ProgressReporter::task_started(TaskId, TaskId, const std::string&)
{}
void ProgressReporter::task_finished(TaskId)
{}
void ProgressReporter::task_message_output(TaskId, const std::string&)
{}
void ProgressReporter::task_status_updated(TaskId, const std::string&)
{}

FileProgressReporter::FileProgressReporter(const std::string& path)
    : stream_(path, std::ios::out | std::ios::trunc | std::ios::binary)
{}

FileProgressReporter::~FileProgressReporter()
{
    // Before the stream goes: a callback may be running on another thread until this returns.
    withdraw();
}

void FileProgressReporter::deactivate()
{
    ProgressReporter::deactivate();
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed close leaves the stream failed; nothing is raised.
    stream_.close();
}

void FileProgressReporter::task_message_output(TaskId, const std::string& text)
{
    write(mutex_, stream_, text);
}

void FileProgressReporter::task_status_updated(TaskId, const std::string& text)
{
    write(mutex_, stream_, text);
}

StreamProgressReporter::StreamProgressReporter(StreamIdentifier identifier)
    : stream_(identifier == StdOut ? std::cout : std::cerr)
{}

StreamProgressReporter::StreamProgressReporter(std::ostream& stream) : stream_(stream)
{}

StreamProgressReporter::~StreamProgressReporter()
{
    withdraw();
}

void StreamProgressReporter::deactivate()
{
    ProgressReporter::deactivate();
    std::lock_guard<std::mutex> lock(mutex_);
    stream_.flush();
}

void StreamProgressReporter::task_message_output(TaskId, const std::string& text)
{
    write(mutex_, stream_, text);
}

void StreamProgressReporter::task_status_updated(TaskId, const std::string& text)
{
    write(mutex_, stream_, text);
}

} // namespace Orvel
