// The reporters that write what they receive to a stream or a file.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "progress_fixture.h"

namespace Orvel {
namespace {

namespace fs = std::filesystem;
using Testing::Tasks;

// One task that reports two status lines and a message, then finishes.
void report(std::string const& first, std::string const& message, std::string const& second)
{
    // The expected strings in this file hold just the two status lines and the message, so the
    // task's own name must not appear in what a reporter writes.
    Corvane::Task* task = Tasks::make("task");
    task->set_status_line(first);
    task->output_info_string(message);
    task->set_status_line(second);
    Tasks::finish(task);
}

// Binary mode keeps line ends as they are on disk. A file that can't be opened reads as an empty
// string.
std::string contents(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReporterFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("orvel_reporters_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST(StreamReporter, WritesTheTextsExactlyAsReceived)
{
    std::ostringstream stream;
    StreamProgressReporter reporter(stream);
    reporter.activate();
    report("a", "", "b");
    // The explicit length 8 keeps the zero byte inside the string; without it the text would end
    // at "nul".
    report("line\n", std::string("nul\0byte", 8), " ");
    reporter.deactivate();
    // The length 14 is 5 for "line\n", 8 for the text with the zero byte and 1 for the space. The
    // empty message adds nothing, so "a" and "b" meet.
    EXPECT_EQ(stream.str(), "ab" + std::string("line\nnul\0byte ", 14));
}

TEST_F(ReporterFiles, AFileHoldsExactlyTheTextsAndClosesForGoodOnDeactivate)
{
    fs::path const path = folder_ / "progress.txt";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the reporter opens the file.
    std::ofstream(path) << "old contents";
    FileProgressReporter reporter(path.string());
    reporter.activate();
    report("a", "\tm\n", "b");
    reporter.deactivate();
    // Read while the reporter still exists, so deactivate itself must have brought the text to the
    // file.
    EXPECT_EQ(contents(path), "a\tm\nb");
    // Closed by deactivate: activated again, it writes nothing.
    reporter.activate();
    report("c", "d", "e");
    reporter.deactivate();
    EXPECT_EQ(contents(path), "a\tm\nb");
}

TEST_F(ReporterFiles, AFileThatCannotBeOpenedGivesAReporterThatWritesNothing)
{
    // Two ways to fail: a parent folder that doesn't exist, and a path that is itself a folder.
    for (fs::path const& path : {folder_ / "missing" / "progress.txt", folder_}) {
        SCOPED_TRACE(path.string());
        std::unique_ptr<FileProgressReporter> reporter;
        ASSERT_NO_THROW(reporter = std::make_unique<FileProgressReporter>(path.string()));
        reporter->activate();
        EXPECT_NO_THROW(report("a", "b", "c"));
        reporter->deactivate();
    }
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// Keeps what it hears in a log that outlives it.
class Logging : public ProgressReporter {
public:
    explicit Logging(std::vector<std::string>& log) : log_(log) {}
    void task_status_updated(TaskId, const std::string& text) override { log_.push_back(text); }
    void task_message_output(TaskId, const std::string& text) override { log_.push_back(text); }

private:
    std::vector<std::string>& log_;
};

TEST(Reporters, AnActiveReporterDestroyedLeavesNoReporterActive)
{
    std::vector<std::string> log;
    auto reporter = std::make_unique<Logging>(log);
    reporter->activate();
    report("a", "b", "c");
    // Destroyed while active, with no deactivate before it; the next report must not reach the
    // dead object.
    reporter.reset();
    report("d", "e", "f");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    // Destroying an inactive reporter leaves the active one in place.
    Logging active(log);
    active.activate();
    std::make_unique<Logging>(log).reset();
    report("g", "h", "i");
    // Withdrawn by hand, so that "j", "k" and "l" go unheard while the object still exists.
    active.withdraw();
    report("j", "k", "l");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "g", "h", "i"}));
}

void write_to_standard_error()
{
    StreamProgressReporter reporter(StreamProgressReporter::StdErr);
    reporter.activate();
    report("status ", "to ", "standard error");
    reporter.deactivate();
    // EXPECT_EXIT needs the statement to end the process, and code 0 is what the test expects.
    std::exit(0);
}

using StreamReporterDeathTest = ::testing::Test;

TEST_F(StreamReporterDeathTest, StandardErrorIsTheProcesssOwn)
{
    // In this style the child process runs the test program afresh up to this death test, instead
    // of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(write_to_standard_error(), ::testing::ExitedWithCode(0), "^status to standard error$");
}

} // namespace
} // namespace Orvel
