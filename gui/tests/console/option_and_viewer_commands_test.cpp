// The options command (listing, reading, help, setting with its warnings and refusals, resetting) and
// the viewer commands (the model word, machines handed to the console's windows, the prober).
#include <functional>
#include <string>
#include <utility>

#include <QStringList>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/console/commands/graph_command.h"
#include "core/console/commands/machine_structure_command.h"
#include "core/pretty_print.h"
#include "gui/probe/probeable.h"
#include "runtime/options.h"

namespace Corvane::GUI {
namespace {

using Testing::Block;
using Testing::ConsoleTest;
using Testing::error;
using Testing::output;

// The last value that the plain test option's validator was asked about.
std::string last_checked;

// Options of the tests' own: one plain (its validator refuses "bad"), one that needs a reload, one that
// needs a restart.
void register_test_options()
{
    // The validator answers with an error message, and an empty answer accepts the value. The two
    // flags at the end say whether a change needs a reload or a restart.
    Options::add_option<std::string>(
        "test.gui.plain", "x", "A plain option", {},
        [](std::string const& value) {
            // Recorded before the verdict, so refused values are seen as well.
            last_checked = value;
            return value == "bad" ? std::string("That value is bad") : std::string();
        },
        false, false);
    Options::add_option<std::string>("test.gui.reload", "x", "Needs a reload", {}, {}, true, false);
    Options::add_option<std::string>("test.gui.restart", "x", "Needs a restart", {}, {}, false, true);
}

// The allowed values joined as the command prints them. They are read from the option itself, so
// the expected texts follow the option when its list changes.
QString storage_values()
{
    QStringList values;
    for (std::string const& value : Options::option_information("refinement.explorer.storage.type")->allowed_values)
        values.append(to_qstring(value));
    return values.join(", ");
}

TEST_F(ConsoleTest, TheOptionsCommand)
{
    register_test_options();
    // The whole listing is one block with a line for each option.
    std::vector<Block> const listing = run(":options");
    ASSERT_EQ(listing.size(), 1u);
    QStringList const lines = listing[0].text.split('\n');
    // The counts agree only if no description contains a line break and nothing follows the last
    // line; a final line break would add an empty piece to the split.
    EXPECT_EQ(lines.size(), static_cast<int>(Options::available_options().size()));
    EXPECT_FALSE(listing[0].text.endsWith('\n'));
    EXPECT_TRUE(lines.contains("test.gui.plain: A plain option (x)"));
    EXPECT_EQ(run(":options list"), listing);

    // Read before any row sets an option, and used afterwards to show that the refused value
    // changed nothing.
    std::string const storage_default =
        Options::option_information("refinement.explorer.storage.type")->default_value;
    struct Case {
        char const* line;
        std::vector<Block> expected;
    };
    // The rows run in order and share the options' values: "get" gives x before the set and "a  b"
    // after it. Subcommands are case-sensitive, so "Get" is unknown. Everything after "get" is
    // taken as the name, so "refinement.bfs.workers extra" is looked up as one name. Setting "   a
    // b  " drops the outer blanks and keeps the two inner ones. A successful set prints nothing
    // unless a reload or restart is needed.
    Case const cases[] = {
        {":options Get x", {error("Unrecognised options command Get")}},
        {":options get refinement.bfs.workers extra", {error("refinement.bfs.workers extra is not a recognised option")}},
        {":options help no.such", {error("no.such is not a recognised option")}},
        {":options reset no.such", {error("no.such is not a recognised option")}},
        {":options set no.such 1", {error("no.such is not a recognised option")}},
        {":options get test.gui.plain", {output("test.gui.plain: x")}},
        {":options help test.gui.plain",
         {output("test.gui.plain: A plain option\nDefault value: x\nCurrent value: x\nRequires reload: No\n"
                 "Requires restart: No\n")}},
        {":options help refinement.explorer.storage.type",
         {output("refinement.explorer.storage.type: The storage type to use for next-level state storage.\n"
                 "Default value: " + to_qstring(storage_default) + "\nCurrent value: " + to_qstring(storage_default) +
                 "\nRequires reload: No\nRequires restart: No\n\nAvaliable options: " + storage_values())}},
        {":options set refinement.explorer.storage.type bogus", {}}, // the validator's message, below
        {":options set test.gui.plain bad", {error("That value is bad")}},
        {":options set test.gui.plain    a  b  ", {}},
        {":options get test.gui.plain", {output("test.gui.plain: a  b")}},
        {":options set test.gui.reload y",
         {output("Warning: option will not take affect until the current file is reloaded\n(using :reload), or "
                 "until a new file is loaded (using :load).",
                 InteractiveConsole::WarningText)}},
        {":options set test.gui.restart y",
         {output("Warning: option will not take affect until Orvel is restarted.", InteractiveConsole::WarningText)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Block> const blocks = run(c.line);
        // Only the end of this message is compared, since its beginning is the validator's own
        // wording; the empty list in the row is not used.
        if (QString(c.line).contains("bogus")) {
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].type, InteractiveConsole::ErrorText);
            EXPECT_TRUE(blocks[0].text.endsWith("\nAvailable options: " + storage_values())) << blocks[0].text.toStdString();
            EXPECT_EQ(Options::value_text("refinement.explorer.storage.type"), storage_default);
        } else {
            EXPECT_EQ(blocks, c.expected);
        }
    }
    // The whole value shows everywhere, and a refused value kept it.
    EXPECT_TRUE(run(":options")[0].text.split('\n').contains("test.gui.plain: A plain option (a  b)"));
    EXPECT_TRUE(run(":options help test.gui.plain")[0].text.contains("\nCurrent value: a  b\n"));
    // Without a value the empty text is tried.
    EXPECT_EQ(run(":options set test.gui.plain"), std::vector<Block>{});
    // The validator last saw "a  b", so the empty text here proves that it was asked again and
    // that the command did not stop early for want of a value.
    EXPECT_EQ(last_checked, "");
    // Resetting is silent even for the two options whose setting warns. It also puts the test's
    // options back to their defaults.
    for (char const* name : {"test.gui.plain", "test.gui.reload", "test.gui.restart"}) {
        EXPECT_EQ(run(QStringLiteral(":options reset %1").arg(name)), std::vector<Block>{});
        EXPECT_EQ(Options::value_text(name), "x");
    }
}

TEST_F(ConsoleTest, TheModelWordOfTheViewerCommands)
{
    struct Case {
        char const* argument;
        // The model's number in the compiler's enumeration, compared as an int.
        int model;
        char const* expression;
        char const* error;
    };
    // Without a model word the result is 3, the same as for [FD]. The word counts only at the
    // start of the argument and when a space follows it: "[T]P" has none, so all of it is the
    // expression. The space itself stays, giving " P" for "[F] P". In "[T]x P" the x goes with the
    // word. Lower-case "[t]" is an error, and then the argument comes back whole with model 0.
    Case const cases[] = {
        {"[F] P", 2, " P", nullptr},
        {"P", 3, "P", nullptr},
        {"[FD] P", 3, " P", nullptr},
        {"[VD] P", 7, " P", nullptr},
        {"[t] P", 0, "[t] P", "The model t is not a recognised model"},
        {"[] P", 3, "[] P", nullptr},
        {"x[T] P", 3, "x[T] P", nullptr},
        {"[T]P", 3, "[T]P", nullptr},
        {"[T]x P", 1, " P", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.argument);
        using ModelFromString = std::function<std::pair<ProcessCompiler::SemanticModel, QString>(
            InteractiveConsole&, QString const&)>;
        // The two commands are unrelated types as far as this test is concerned; wrapping each
        // call in the same function type lets one loop hold both to the same table.
        ModelFromString const graph = [](InteractiveConsole& console, QString const& argument) {
            return GraphCommand::instance()->model_from_string(console, argument);
        };
        ModelFromString const structure = [](InteractiveConsole& console, QString const& argument) {
            return MachineStructureCommand::instance()->model_from_string(console, argument);
        };
        for (ModelFromString const& model_from_string : {graph, structure}) {
            console().clear();
            auto const [model, expression] = model_from_string(console(), c.argument);
            EXPECT_EQ(static_cast<int>(model), c.model);
            EXPECT_EQ(expression, c.expression);
            EXPECT_EQ(console().blocks(), c.error ? std::vector<Block>{error(c.error)} : std::vector<Block>{});
        }
    }
}

TEST_F(ConsoleTest, ViewerCommandsHandTheirMachinesToTheConsole)
{
    load("good.csp");
    // Blanks after the name count as no expression, just like nothing at all.
    for (char const* line : {":graph  ", ":structure", ":communication_graph ", ":probe"})
        EXPECT_EQ(run(line), std::vector<Block>{error("Expected an expression to evaluate")}) << line;

    // The compiler builds only in T, F and FD.
    std::vector<Block> const refused = run(":graph [R] P");
    // Indexing an empty vector would be undefined, so a wrong size has to stop the test here. The
    // wording of the error is left open.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].type, InteractiveConsole::ErrorText);
    EXPECT_TRUE(console().display_calls().isEmpty());

    struct Case {
        char const* line;
        char const* call;
    };
    // The number in brackets is the model handed over: 3 by default and 2 for [F], as in the table
    // of the previous test. The communication graph gets a parallel composition, because it is
    // refused for anything that is not a high-level machine.
    Case const cases[] = {
        {":graph P", "display_machine_graph(3)"},
        {":graph [F] P", "display_machine_graph(2)"},
        {":structure [T] Q", "display_machine_structure"},
        {":communication_graph P [| {a} |] Q", "display_communication_graph"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), std::vector<Block>{});
        // Comparing with a list of one call works for each row because run() clears the console
        // first, and that drops the calls and machines of the row before.
        EXPECT_EQ(console().display_calls(), QStringList{c.call});
        ASSERT_EQ(console().machines().size(), 1u);
        EXPECT_NE(console().machines()[0], nullptr);
    }
    // P alone has no parallel components to draw, so the command reports that and opens no window.
    EXPECT_EQ(run(":communication_graph P"),
              std::vector<Block>{error("The process is not a high-level machine (e.g. a parallel composition).\n"
                                       "and thus the communication graph cannot be displayed.")});
    EXPECT_TRUE(console().display_calls().isEmpty());

    // The console keeps the prober; an evaluation that fails is the prober's one error.
    EXPECT_EQ(run(":probe P"), std::vector<Block>{});
    ASSERT_EQ(console().probeables().size(), 1u);
    EXPECT_TRUE(console().probeables()[0]->errors().first.isEmpty());
    // The prober evaluates lazily: the error shows once the transitions are asked for.
    EXPECT_EQ(run(":probe P [] head(<>)"), std::vector<Block>{});
    ASSERT_EQ(console().probeables().size(), 1u);
    // The recording console hands out pointers to const, while asking for the transitions needs a
    // prober that can change.
    auto* const lazy = const_cast<Probeable*>(console().probeables()[0]);
    EXPECT_TRUE(lazy->errors().first.isEmpty());
    // This call does the evaluation, so the order matters: the errors are empty before it and hold
    // one entry after it. The head of an empty sequence does not exist, which is what fails.
    EXPECT_TRUE(lazy->transitions().isEmpty());
    EXPECT_EQ(lazy->errors().first.size(), 1);
    // An expression that does not parse is the session's error.
    std::vector<Block> const unparsed = run(":probe P [[");
    ASSERT_EQ(unparsed.size(), 1u);
    EXPECT_EQ(unparsed[0].type, InteractiveConsole::ErrorText);
    // Unlike the failed evaluation above, a parse error is found at once, and no prober reaches
    // the console.
    EXPECT_TRUE(console().probeables().empty());
}

} // namespace
} // namespace Corvane::GUI
