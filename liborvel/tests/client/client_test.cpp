// A client of liborvel: errors thrown inside the library are caught by their
// types, classes derived here receive the library's calls, and nothing but the
// public headers is needed.

#include <cstdlib>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "orvel/error.h"
#include "orvel/library.h"
#include "orvel/option.h"
#include "orvel/tasks/canceller.h"
#include "orvel/tasks/progress_reporter.h"

namespace {

std::string const prefix = "liborvel precondition violated. Function ";

// Overrides one method, so it compiles only while ProgressReporter has no other pure virtual
// method for a client to fill in.
class ClientReporter : public Orvel::ProgressReporter {
public:
    void task_started(Orvel::TaskId, Orvel::TaskId, const std::string&) override {}
};

TEST(Client, UsesTheLibraryThroughItsPublicHeaders)
{
    Orvel::library_init();
    // rfind with position 0 can match at the start alone, so this is a prefix test: it gives 0 if
    // the text begins with "4.2.7 (" and npos otherwise.
    EXPECT_EQ(Orvel::version().rfind("4.2.7 (", 0), 0u) << Orvel::version();
    EXPECT_FALSE(Orvel::Option::options().empty());
    auto const& workers = Orvel::Option::get_option("refinement.bfs.workers");
    EXPECT_EQ(workers->name(), "refinement.bfs.workers");
    ClientReporter reporter;
    reporter.activate();
    // Deactivated inside the test because the reporter is a local object and is destroyed when the
    // test ends.
    reporter.deactivate();
    Orvel::Canceller canceller;
    canceller.cancel();
    EXPECT_TRUE(canceller.cancelled());
}

TEST(Client, CatchesAnErrorOfTheLibraryAsItsBase)
{
    try {
        Orvel::Option::get_option("no.such.option");
        FAIL() << "nothing thrown";
    } catch (Orvel::Error const& error) {
        // Read through a reference to the base class, what() must still give the text of the class
        // that was thrown.
        EXPECT_STREQ(error.what(), "Unknown option no.such.option");
    }
}

// Ends the library, which cannot start again: in a process of its own.
void start_after_exit()
{
    Orvel::library_init();
    Orvel::library_exit();
    // Caught by the exact type here and by the base below, so both ways of catching are tried. If
    // nothing is thrown, the line printed instead breaks the match in the test.
    try {
        Orvel::library_init();
        std::cerr << "nothing thrown\n";
    } catch (Orvel::PreconditionError const& error) {
        std::cerr << error.what() << "\n";
    }
    try {
        Orvel::library_exit();
        std::cerr << "nothing thrown\n";
    } catch (Orvel::Error const& error) {
        std::cerr << (dynamic_cast<Orvel::PreconditionError const*>(&error) ? "PreconditionError\n" : "other\n");
    }
    // The status is 0 whatever was caught; the verdict rests on the text written to the error
    // stream.
    std::exit(0);
}

using ClientDeathTest = ::testing::Test;

TEST_F(ClientDeathTest, CatchesAPreconditionErrorByItsType)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends, so any further line on the error stream fails the
    // test. Dots and brackets of the message are escaped to match literally.
    EXPECT_EXIT(start_after_exit(), ::testing::ExitedWithCode(0),
                "^liborvel precondition violated\\. Function void Orvel::library_init\\(\\): library_exit has been "
                "called\nPreconditionError\n$");
}

} // namespace
