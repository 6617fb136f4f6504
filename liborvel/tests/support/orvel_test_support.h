#pragma once

// Helpers of liborvel's tests: the library started once per test program, a
// progress reporter that records what it hears, engine tasks made by hand, and
// the class and text of what an action throws.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "orvel/error.h"
#include "orvel/library.h"
#include "orvel/tasks/progress_reporter.h"

namespace Orvel::Testing {

// Starts liborvel before the first test of the program; a program that tests
// what happens before library_init defines ORVEL_TESTING_WITHOUT_LIBRARY_INIT
// and starts it itself.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { library_init(); }
};

#ifndef ORVEL_TESTING_WITHOUT_LIBRARY_INIT
inline ::testing::Environment* const library_environment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment());
#endif

// Records every callback as one line, "<prefix><event> <id> ...", into a log
// that several reporters may share. Callbacks arrive one at a time, but the
// test reads the log from its own thread, so the log has a lock.
class Log {
public:
    void add(std::string const& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Writes each id through `name`, so a scenario can show ids relative to its first task.
class RecordingReporter : public ProgressReporter {
public:
    using IdName = std::function<std::string(TaskId)>;

    RecordingReporter(
        Log& log, std::string prefix, IdName name = [](TaskId id) { return std::to_string(id); })
        : log_(log), prefix_(std::move(prefix)), name_(std::move(name))
    {}

    void task_started(TaskId id, TaskId parent_id, const std::string& name) override
    {
        log_.add(prefix_ + "started " + name_(id) + " " + name_(parent_id) + " " + name);
    }
    void task_finished(TaskId id) override { log_.add(prefix_ + "finished " + name_(id)); }
    void task_message_output(TaskId id, const std::string& text) override
    {
        log_.add(prefix_ + "message " + name_(id) + " " + text);
    }
    void task_status_updated(TaskId id, const std::string& text) override
    {
        log_.add(prefix_ + "status " + name_(id) + " " + text);
    }

private:
    Log& log_;
    std::string prefix_;
    IdName name_;
};

// The class and the text of what an action throws (both empty when nothing).
struct Thrown {
    std::string type;
    std::string what;

    friend bool operator==(Thrown const&, Thrown const&) = default;
    friend std::ostream& operator<<(std::ostream& out, Thrown const& thrown)
    {
        return out << thrown.type << ": \"" << thrown.what << "\"";
    }
};

inline Thrown thrown_by(std::function<void()> const& action)
{
    try {
        action();
    } catch (std::exception const& error) {
        std::string type = typeid(error).name();
        // Orvel's errors by their names; anything else by its mangled name.
        if (dynamic_cast<CancelledError const*>(&error))
            type = "CancelledError";
        else if (dynamic_cast<PreconditionError const*>(&error))
            type = "PreconditionError";
        else if (dynamic_cast<UnknownOptionError const*>(&error))
            type = "UnknownOptionError";
        else if (dynamic_cast<DisallowedOptionValueError const*>(&error))
            type = "DisallowedOptionValueError";
        else if (dynamic_cast<InputFileError const*>(&error))
            type = "InputFileError";
        else if (dynamic_cast<FileLoadError const*>(&error))
            type = "FileLoadError";
        else if (typeid(error) == typeid(std::runtime_error))
            type = "std::runtime_error";
        return {type, error.what()};
    }
    return {};
}

inline std::string regex_escape(std::string const& text);

// Runs `seen` in a process of its own (which ends after it) and expects it to
// have thrown `expected`: for cases that end the library or need one that
// never started. The test must use the "threadsafe" death-test style.
inline void expect_thrown_in_own_process(std::function<Thrown()> const& seen, Thrown const& expected)
{
    std::ostringstream text;
    text << expected << "\n";
    EXPECT_EXIT(
        {
            std::cerr << seen() << "\n";
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^" + regex_escape(text.str()) + "$");
}

inline std::string precondition_text(std::string const& function, std::string const& message)
{
    return "liborvel precondition violated. Function " + function + ": " + message;
}

inline std::string regex_escape(std::string const& text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace Orvel::Testing
