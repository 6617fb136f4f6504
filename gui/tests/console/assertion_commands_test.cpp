// The assertion commands: the list of assertions, the counterexamples of a failed check, the statistics
// of a check in every status, and the debugger's opening.
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "runtime/options.h"
#include "stand_in_check.h"

namespace Corvane::GUI {
namespace {

using Testing::Block;
using Testing::CheckControl;
using Testing::ConsoleTest;
using Testing::error;
using Testing::handle_events_until;
using Testing::output;
using Status = InteractiveAssertion::Status;

// SPEC only ever offers a; IMPL may refuse it with b at three depths: three counterexamples when three
// are asked for. IMPL refines itself.
QByteArray const refinements = "channel a, b\n"
                               "SPEC = a -> SPEC\n"
                               "IMPL = b -> STOP [] a -> (b -> STOP [] a -> b -> STOP)\n"
                               "assert SPEC [T= IMPL\n"
                               "assert IMPL [T= IMPL\n";

class AssertionCommandsTest : public ConsoleTest {
protected:
    AssertionCommandsTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~AssertionCommandsTest() override { QLocale::setDefault(QLocale::c()); }

    // Checks the assertion to its end.
    void check(QSharedPointer<InteractiveAssertion> const& assertion)
    {
        assertion->start(console());
        ASSERT_TRUE(handle_events_until([&] { return assertion->status() == Status::Finished; }));
    }

    // The lines of the statistics of the assertion at the index.
    QStringList statistics(int index)
    {
        std::vector<Block> const blocks = run(QStringLiteral(":statistics %1").arg(index));
        if (blocks.size() != 1 || blocks[0].type != InteractiveConsole::OutputText) {
            ADD_FAILURE() << "not one output block";
            return {};
        }
        return blocks[0].text.split('\n');
    }
};

TEST_F(AssertionCommandsTest, AssertionsAreListedWithTheirIndices)
{
    EXPECT_EQ(run(":assertions"), std::vector<Block>{output("")});
    write_script("refinements.csp", refinements);
    load("refinements.csp");
    EXPECT_EQ(run(":assertions"), std::vector<Block>{output("0: SPEC [T= IMPL\n1: IMPL [T= IMPL")});
    EXPECT_EQ(run(":assertions x"), std::vector<Block>{error("Did not expect an argument")});
    EXPECT_EQ(run(":assertions  "), std::vector<Block>{output("0: SPEC [T= IMPL\n1: IMPL [T= IMPL")});
}

TEST_F(AssertionCommandsTest, CounterexamplesAndTheDebugger)
{
    write_script("refinements.csp", refinements);
    load("refinements.csp");
    for (char const* line : {":counterexample 0", ":debug 1"})
        EXPECT_EQ(run(line), std::vector<Block>{error("The assertion has not been checked")}) << line;
    for (char const* line : {":counterexample 2", ":debug -1", ":statistics x"})
        EXPECT_EQ(run(line).size(), 1u) << line;

    check(session().assertions()[0]);
    check(session().assertions()[1]);
    // One counterexample: no heading.
    std::vector<Block> const one = run(":counterexample 0");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].type, InteractiveConsole::OutputText);
    EXPECT_FALSE(one[0].text.startsWith("Counterexample")) << one[0].text.toStdString();
    EXPECT_FALSE(one[0].text.isEmpty());
    // A passed assertion has none to print, and nothing to debug.
    EXPECT_EQ(run(":counterexample 1"), std::vector<Block>{});
    EXPECT_EQ(run(":debug 1"), std::vector<Block>{error("The assertion did not fail")});
    EXPECT_EQ(run(":debug 0"), std::vector<Block>{});
    EXPECT_EQ(console().display_calls(), QStringList{"display_assertion_debugger"});
    EXPECT_EQ(console().debugged_assertions().front(), session().assertions()[0]);

    // Three counterexamples: three inserts with headings, the first two ending with a blank line.
    ASSERT_EQ(Options::set_value("refinement.desired_counterexample_count", "3"), "");
    session().reload();
    check(session().assertions()[0]);
    Options::reset_value("refinement.desired_counterexample_count");
    std::vector<Block> const three = run(":counterexample 0");
    ASSERT_EQ(three.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(three[index].text.startsWith(QStringLiteral("Counterexample %1:\n").arg(index + 1)));
        EXPECT_EQ(three[index].text.endsWith("\n"), index < 2);
        EXPECT_FALSE(three[index].text.endsWith("\n\n"));
    }

    // A failed check without counterexamples.
    auto const control = std::make_shared<CheckControl>();
    control->open_check();
    check(Testing::add_stand_in(session(), control));
    EXPECT_EQ(run(":debug 2"), std::vector<Block>{error("The assertion has no counterexamples")});
}

TEST_F(AssertionCommandsTest, StatisticsInEveryStatus)
{
    load("good.csp");
    EXPECT_EQ(run(":statistics 0"), std::vector<Block>{error("The assertion checking has not started")});

    // 2: a check that waits for the test; 3: queued behind it; 4: one that does not compile.
    auto const running = std::make_shared<CheckControl>();
    auto const queued = std::make_shared<CheckControl>();
    auto const broken = std::make_shared<CheckControl>();
    broken->compile_error = "no such process";
    QSharedPointer<InteractiveAssertion> const first = Testing::add_stand_in(session(), running);
    QSharedPointer<InteractiveAssertion> const second = Testing::add_stand_in(session(), queued);
    QSharedPointer<InteractiveAssertion> const third = Testing::add_stand_in(session(), broken);
    QRegularExpression const compiled("^Compiled in \\d+\\.\\d\\ds$");
    QRegularExpression const checking("^Checking for \\d+\\.\\d\\ds$");

    first->start(console());
    ASSERT_TRUE(handle_events_until([&] { return first->status() == Status::Checking; }));
    second->start(console());
    ASSERT_TRUE(handle_events_until([&] { return second->status() == Status::Queued; }));
    EXPECT_EQ(statistics(3), (QStringList{"Status: Queued", "Compiled in 0.00s"}));

    // Checking, before any sample.
    QStringList lines = statistics(2);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Status: Checking");
    EXPECT_TRUE(compiled.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(checking.match(lines[2]).hasMatch()) << lines[2].toStdString();

    // One sample: no rate yet. The progress goes again, so that no second sample comes.
    running->set_progress(Testing::bfs_progress(1234567, 3, Testing::storage(4096, 1234, 1000, 3000, 1)));
    ASSERT_TRUE(handle_events_until([&] { return first->progress_sample_count() == 1; }));
    running->set_progress(nullptr);
    lines = statistics(2);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[3], "States: Visiting 1,234,567 over 3 plys at 0 states/second (1,000,000,000 minutes/gigastate)");
    EXPECT_EQ(lines[4], "Transitions: Visiting 2,469,134 at 0 transitions/second");
    EXPECT_EQ(lines[5], "Total Storage: 4 KB cache, 3 KB compressed, 1 KB raw (3.00), 1,234 blocks");
    EXPECT_EQ(lines[6], "Requires 16 bytes per state (48.00 GB per gigastate)");

    // Finished and failed: the rates are over the whole check.
    running->set_progress(Testing::bfs_progress(1234567, 3, Testing::storage(4096, 1234, 1000, 3000, 1)));
    {
        std::lock_guard<std::mutex> const lock(running->mutex);
        running->bytes = {16, 40};
    }
    running->open_check();
    ASSERT_TRUE(handle_events_until([&] { return first->status() == Status::Finished; }));
    lines = statistics(2);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Status: Failed");
    EXPECT_TRUE(QRegularExpression("^Checked in \\d+\\.\\d\\ds$").match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("States: Visited 1,234,567 over 3 plys at ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith("Transitions: Visited 2,469,134 at ")) << lines[4].toStdString();
    EXPECT_EQ(lines[6], "Requires between 16 and 40 bytes per state (48.00 GB - 120.00 GB per gigastate)");

    // The queued one has run meanwhile; the one that does not compile gives two lines.
    queued->open_check();
    ASSERT_TRUE(handle_events_until([&] { return second->status() == Status::Finished; }));
    third->start(console());
    ASSERT_TRUE(handle_events_until([&] { return third->status() == Status::CompilationFailed; }));
    lines = statistics(4);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Status: Compilation Failed");
    EXPECT_TRUE(compiled.match(lines[1]).hasMatch()) << lines[1].toStdString();
}

// Storage whose compression ratio is no finite number, or so large that a gigastate's bytes pass 2^64:
// the figures stay finite (and the UndefinedBehaviorSanitizer stage quiet).
TEST_F(AssertionCommandsTest, StatisticsStayFiniteWhateverTheCompressionRatio)
{
    load("good.csp");
    struct Case {
        char const* name;
        std::uint64_t compressed;
        std::uint64_t ultimate;
    };
    Case const cases[] = {
        {"infinite", 0, 5000},
        {"not a number", 0, 0},
        {"huge", 1, std::uint64_t{1} << 62},
    };
    int index = 2;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const control = std::make_shared<CheckControl>();
        control->set_progress(Testing::bfs_progress(100, 1, Testing::storage(0, 1, c.compressed, c.ultimate, 1)));
        control->open_check();
        check(Testing::add_stand_in(session(), control));
        QStringList const lines = statistics(index++);
        ASSERT_EQ(lines.size(), 7);
        EXPECT_EQ(lines[6], "Requires 16 bytes per state (16.00 GB per gigastate)");
        for (QString const& line : lines)
            EXPECT_FALSE(line.contains("inf") || line.contains("nan")) << line.toStdString();
    }
}

} // namespace
} // namespace Corvane::GUI
