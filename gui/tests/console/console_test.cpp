// The console: a typed line resolved to a command by a prefix of its name, and its argument; completion
// of whole lines with the common-prefix reduction; assertions by index; command threads, which report a
// cancellation and any other failure and end normally.
#include <new>
#include <stdexcept>

#include <QThread>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/console/command.h"
#include "core/console/commands/assertions_command.h"
#include "core/console/commands/evaluate_command.h"
#include "core/console/commands/help_command.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {
namespace {

using Testing::Block;
using Testing::ConsoleTest;
using Testing::error;
using Testing::handle_events_until;
using Testing::run_to_end;

// Each row runs twice over: first through the resolver alone, then, for a bad name, through both
// ways of executing a line.
TEST_F(ConsoleTest, LinesNameACommandByAPrefixAndPassTheRestUntrimmed)
{
    // With an error set, the command is null and the argument empty; otherwise the command is one
    // of the shared instances and is compared by address.
    struct Case {
        char const* line;
        Command* command;
        char const* argument;
        char const* error; // nullptr: none
    };
    // A lone ":" is a prefix of every name and so is ambiguous. The name ends at the first space,
    // which is why ":pro x" complains about ":pro" only. That one space is dropped and nothing
    // more: ":help  load" has two, so the argument is " load". A line without a colon goes to
    // evaluation whole, outer blanks included.
    Case const cases[] = {
        {":", nullptr, "", "Ambiguous command :"},
        {":c", nullptr, "", "Ambiguous command :c"},
        {":pro x", nullptr, "", "Ambiguous command :pro"},
        {":a", AssertionsCommand::instance(), "", nullptr},
        {":assertions", AssertionsCommand::instance(), "", nullptr},
        {":zz", nullptr, "", "Unrecognised command :zz"},
        {":zz x y", nullptr, "", "Unrecognised command :zz"},
        {":help  load", HelpCommand::instance(), " load", nullptr},
        {":help", HelpCommand::instance(), "", nullptr},
        {"  P [T= Q ", EvaluateCommand::instance(), "  P [T= Q ", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        // Blocks pile up in the recording console, so each row has to start from an empty one for
        // the exact comparison below.
        console().clear();
        auto const [command, argument] = console().command_argument_for_string(c.line);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(argument, c.argument);
        std::vector<Block> const expected =
            c.error ? std::vector<Block>{error(c.error)} : std::vector<Block>{};
        EXPECT_EQ(console().blocks(), expected);
        // A bad name runs nothing: the error is all there is.
        if (c.error) {
            EXPECT_EQ(run(c.line), expected);
            // No thread is made for a line that names no command, so callers have to expect null
            // here.
            EXPECT_EQ(console().handle_command_async(c.line, &canceller_), nullptr);
        }
    }
}

TEST_F(ConsoleTest, CompletionsOfLinesAreReducedToTheirCommonBeginning)
{
    // The two process names differ only in their last character, which gives the reduction
    // something to reduce.
    write_script("names.csp", "channel a\nPone1 = a -> Pone1\nPone2 = a -> Pone2\nassert Pone1 [T= Pone2\n");
    load("names.csp");
    using Completions = QList<InteractiveConsole::Completion>;
    struct Case {
        char const* line;
        Completions expected;
    };
    // The first text of a pair is what is shown, the second is what gets added to the line: after
    // ":r", "reload" is shown and "eload " completes it. ":type Pone" keeps both names apart,
    // adding "1" or "2", while the expression line offers just "ne". ":run " offers index 0 for
    // the script's one assertion. An unknown or ambiguous command, or one without arguments to
    // complete, gives an empty list.
    Case const cases[] = {
        {":he", {{"lp ", "lp "}}},
        {":help", {{" ", " "}}},
        {":r", {{"reload", "eload "}, {"run", "un "}}},
        // The candidates "ne1" and "ne2" collapse into their common beginning.
        {"a -> Po", {{"ne", "ne"}}},
        {":type Pone", {{"Pone1", "1"}, {"Pone2", "2"}}},
        {":run ", {{"0", "0"}}},
        {":zz x", {}},
        {":c x", {}},
        {":version ", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        InteractiveConsole::AutocompleteResult const result = console().autocomplete(c.line);
        Completions completions = result.completions;
        // Bound names come in the session's order.
        if (QString(c.line).startsWith(":type"))
            std::sort(completions.begin(), completions.end());
        EXPECT_EQ(completions, c.expected);
        EXPECT_EQ(result.block_type, InteractiveConsole::CompletionText);
    }
    // The console widget sorts a list by the shown texts, whatever their case.
    Completions list{{"beta", ""}, {"Alpha", ""}, {"alpha2", ""}, {"Gamma", ""}};
    // Plain character order would put both capitals first: Alpha, Gamma, alpha2, beta.
    std::sort(list.begin(), list.end(), &InteractiveConsole::completion_comparator);
    EXPECT_EQ(list, (Completions{{"Alpha", ""}, {"alpha2", ""}, {"beta", ""}, {"Gamma", ""}}));
}

TEST_F(ConsoleTest, AnAssertionIsChosenByItsIndex)
{
    load("good.csp");
    EXPECT_EQ(console().assertion_at_index("0"), session().assertions().first());
    EXPECT_EQ(console().assertion_at_index("1"), session().assertions()[1]);
    // The script has two assertions, so 2 is the first index past the end. The error quotes the
    // text exactly as given, even when it is empty.
    for (char const* text : {"-1", "x", "2", " 1x", ""}) {
        SCOPED_TRACE(text);
        console().clear();
        EXPECT_TRUE(console().assertion_at_index(text).isNull());
        EXPECT_EQ(console().blocks(),
                  std::vector<Block>{error(QStringLiteral("%1 is not a valid index of an assertion").arg(text))});
    }
}

// Commands of the tests' own that fail in the ways a command thread must survive.
template <class Throw>
class FailingCommand : public Command {
public:
    explicit FailingCommand(Throw fail) : fail_(fail) {}
    AutoCompleter* autocompleter() const override { return nullptr; }
    void execute(InteractiveConsole&, QString const&, Canceller*) const override { fail_(); }
    QString const& detailed_description() const override { return text_; }
    QString const& short_description() const override { return text_; }

private:
    Throw fail_;
    // The description methods return references, so they need a string that lives as long as the
    // command.
    QString text_;
};

TEST_F(ConsoleTest, ACommandThreadReportsAFailureAndEndsNormally)
{
    auto const boom = [] { throw std::runtime_error("boom"); };
    auto const no_memory = [] { throw std::bad_alloc(); };
    // An int has no what() to ask for a message, which is the case that leads to "unknown error".
    auto const number = [] { throw 7; };
    FailingCommand<decltype(boom)> const throws_boom(boom);
    FailingCommand<decltype(no_memory)> const throws_no_memory(no_memory);
    FailingCommand<decltype(number)> const throws_number(number);
    struct Case {
        Command const* command;
        QString expected;
    };
    Case const cases[] = {
        {&throws_boom, "boom"},
        {&throws_no_memory, std::bad_alloc().what()},
        {&throws_number, "unknown error"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        console().clear();
        // The commands are locals, but run_to_end waits for each thread before returning, so none
        // is used after its end. No canceller is passed, so a failure has to be reported without
        // one.
        run_to_end(c.command->create_command_thread(console(), {}, nullptr));
        EXPECT_EQ(console().blocks(), std::vector<Block>{error(c.expected)});
    }
    // The console goes on.
    console().clear();
    run_to_end(console().handle_command_async("1+1", &canceller_));
    EXPECT_EQ(console().blocks(), std::vector<Block>{Testing::output("2", InteractiveConsole::ResultText)});
}

TEST_F(ConsoleTest, ACancelledCommandPrintsCancelledAndItsThreadEndsNormally)
{
    load("slow.csp");
    console().clear();
    // The same canceller goes to the command and to run_to_end, which cancels it right after the
    // start. The cancellation may thus arrive before the evaluation begins or in the middle of it,
    // and both must leave the same single block and no result.
    run_to_end(console().handle_command_async("spin(100000000, 0)", &canceller_), &canceller_);
    EXPECT_EQ(console().blocks(), std::vector<Block>{error("Cancelled")});
}

} // namespace
} // namespace Corvane::GUI
