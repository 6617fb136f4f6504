// The completers, each given the part of a line that it understands: assertion indices, command names,
// paths to folders and files, names of the script, models in assertions, and the options command.
#include <algorithm>
#include <map>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/auto_completers/command_auto_completer.h"
#include "core/console/auto_completers/directory_auto_completer.h"
#include "core/console/auto_completers/expression_auto_completer.h"
#include "core/console/auto_completers/file_auto_completer.h"
#include "core/console/auto_completers/interactive_statement_auto_completer.h"
#include "core/console/auto_completers/option_auto_completer.h"
#include "runtime/options.h"

namespace Corvane::GUI {
namespace {

using Testing::ConsoleTest;
using Completions = QList<InteractiveConsole::Completion>;

// The completions in a fixed order, for completers that follow the file system's or the session's.
Completions sorted(Completions completions)
{
    // Sorts the copy that was passed by value, so the caller's list keeps its order. Duplicates
    // are kept, and a completion offered twice still counts as a difference.
    std::sort(completions.begin(), completions.end());
    return completions;
}

// Twelve assertions, the last with a description longer than 70 characters; two names that differ
// only at their ends.
QByteArray const twelve_assertions = "channel a\n"
                                     "Pone1 = a -> Pone1\n"
                                     "Pone2 = a -> Pone2\n"
                                     "ALongProcessNameOfSeventyCharactersAndMoreThatAWindowCannotShowWhole = Pone1\n"
                                     "assert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\n"
                                     "assert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\n"
                                     "assert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\n"
                                     "assert Pone1 [T= Pone2\nassert Pone1 [T= Pone2\n"
                                     "assert ALongProcessNameOfSeventyCharactersAndMoreThatAWindowCannotShowWhole "
                                     "[T= Pone2\n";

// Loads the script with twelve assertions before each test and offers check(), which runs a table
// of inputs through the completers directly, without a line being typed into the console.
class CompletersTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        write_script("twelve.csp", twelve_assertions);
        load("twelve.csp");
        // With twelve assertions the indices run from 0 to 11, so "1" is the start of three of
        // them. A fatal failure here keeps the test body from running on a script that did not
        // load.
        ASSERT_EQ(session().assertions().size(), 12);
    }

    // In each expected completion the first string is the one shown and the second is what gets
    // added to the text already there: for "he" the command help is shown and "lp " is added.
    struct Case {
        AutoCompleter const* completer;
        QString text;
        Completions expected;
    };

    void check(std::initializer_list<Case> cases)
    {
        for (Case const& c : cases) {
            // The quotes make leading and trailing blanks visible in a failure message; several
            // cases differ only in those.
            SCOPED_TRACE(("\"" + c.text + "\"").toStdString());
            // Both sides are sorted, so the tables state which completions appear but not in which
            // order.
            EXPECT_EQ(sorted(c.completer->complete(console(), c.text)), sorted(c.expected));
        }
    }
};

TEST_F(CompletersTest, AssertionsCommandsNamesAndModels)
{
    // The name has 68 characters, and the label keeps the first 70 of the description, so it ends
    // just after " [" with no sign that it was cut.
    QString const cut =
        "ALongProcessNameOfSeventyCharactersAndMoreThatAWindowCannotShowWhole [T= Pone2"; // 78 characters
    auto* const assertions = AssertionAutoCompleter::instance();
    auto* const commands = CommandAutoCompleter::instance();
    auto* const names = ExpressionAutoCompleter::instance();
    auto* const statements = InteractiveStatementAutoCompleter::instance();
    Completions all;
    // Indices 0 to 10 share the short description. For an empty input nothing has been typed yet,
    // so the whole number is added.
    for (int index = 0; index < 11; ++index)
        all.append({QStringLiteral("%1 (Pone1 [T= Pone2)").arg(index), QString::number(index)});
    all.append({"11 (" + cut.left(70) + ")", "11"});
    // An index that is already complete is still offered with nothing to add, next to the longer
    // ones: "1" gives "" for 1, "0" for 10 and "1" for 11. A complete command name offers just a
    // space, and the colon before it is optional. In a refinement the model is followed by "=", so
    // "[F" gets "=" or "D="; inside a property such as ":[deadlock free [F" it is closed with "]"
    // instead. Without "assert" in front, "[F" offers no models.
    check({
        {assertions, "1", {{"1 (Pone1 [T= Pone2)", ""}, {"10 (Pone1 [T= Pone2)", "0"}, {"11 (" + cut.left(70) + ")", "1"}}},
        {assertions, " 1 ", {{"1 (Pone1 [T= Pone2)", ""}, {"10 (Pone1 [T= Pone2)", "0"}, {"11 (" + cut.left(70) + ")", "1"}}},
        {assertions, "", all},
        {assertions, "one", {}},
        {assertions, "12", {}},
        {commands, "he", {{"help", "lp "}}},
        {commands, "help", {{" ", " "}}},
        {commands, ":help", {{" ", " "}}},
        {commands, ":pr", {{"probe", "obe "}, {"processes", "ocesses "}, {"profiling_data", "ofiling_data "}}},
        {commands, "x", {}},
        // Only the text after the last delimiter, trimmed, is completed.
        {names, "a -> Po", {{"Pone1", "ne1"}, {"Pone2", "ne2"}}},
        {names, "Pone1 [] ( Pon", {{"Pone1", "e1"}, {"Pone2", "e2"}}},
        {names, "Pone", {{"Pone1", "1"}, {"Pone2", "2"}}},
        {names, " Pone", {}},
        {names, "Pone1 [T= Q", {}},
        // Models in the brackets of an assertion being typed.
        {statements, "assert Pone1 [F", {{"F", "="}, {"FD", "D="}}},
        {statements, "assert Pone1 [", {{"T", "T="}, {"F", "F="}, {"FD", "FD="}, {"R", "R="}, {"RD", "RD="},
                                        {"V", "V="}, {"VD", "VD="}}},
        {statements, "  assert Pone1 :[deadlock free [F", {{"F", "]"}, {"FD", "D]"}}},
        {statements, "assert Pone1 :[has trace [T]]: <a> [Po", {{"Pone1", "ne1"}, {"Pone2", "ne2"}}},
        // The last "[" lies more than three characters from the end: names instead.
        {statements, "assert Pone1 [T= Pon", {{"Pone1", "e1"}, {"Pone2", "e2"}}},
        {statements, "Pone1 [F", {}},
        {statements, "Pon", {{"Pone1", "e1"}, {"Pone2", "e2"}}},
    });
}

TEST_F(CompletersTest, PathsAreListedFromTheirFolderWithoutChangingTheCurrentOne)
{
    QTemporaryDir base;
    // Creates sub1 along with inner, so there is a folder that holds both a file and another
    // folder.
    QDir(base.path()).mkpath("sub1/inner");
    QDir(base.path()).mkpath("sub2");
    for (char const* file : {"file.csp", "sub1/a.csp", ".hidden"}) {
        // Opening for writing is enough to create an empty file, and the destructor closes it. The
        // hidden one must not turn up in the listings below.
        QFile f(base.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString const previous = QDir::currentPath();
    // The relative inputs below are resolved against the current folder, so it has to be the
    // prepared one.
    ASSERT_TRUE(QDir::setCurrent(base.path()));
    auto* const folders = DirectoryAutoCompleter::instance();
    auto* const files = FileAutoCompleter::instance();
    QString const slash = QDir::separator();
    // A folder is completed with the platform's separator so that typing can go on inside it; a
    // file gets nothing after its name. The shown name is the last part of the path only, so
    // "sub1/" lists "a.csp". A missing folder, or a file used as one, gives an empty list.
    check({
        {files, "", {{"file.csp", "file.csp"}, {"sub1", "sub1" + slash}, {"sub2", "sub2" + slash}}},
        {folders, "", {{"sub1", "sub1" + slash}, {"sub2", "sub2" + slash}}},
        {files, "su", {{"sub1", "b1" + slash}, {"sub2", "b2" + slash}}},
        {files, "sub1/", {{"a.csp", "a.csp"}, {"inner", "inner" + slash}}},
        {folders, "sub1/", {{"inner", "inner" + slash}}},
        {files, base.path() + "/sub1/a", {{"a.csp", ".csp"}}},
        {files, "missing/x", {}},
        {folders, "file.csp/", {}},
    });
    // "~/" is the home folder.
    QStringList home_entries = QDir::home().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // What the home folder holds differs between machines, so only the number of entries is
    // compared. The filter has no Hidden flag, which leaves hidden entries out of the count.
    EXPECT_EQ(files->complete(console(), "~/").size(), home_entries.size());
    // Checked after all the listings, including those of other folders, because a completer that
    // changed into a folder to list it would show up here.
    EXPECT_EQ(QDir::currentPath(), QDir(base.path()).canonicalPath());
    QDir::setCurrent(previous);
}

TEST_F(CompletersTest, TheOptionsCommandsWords)
{
    auto* const options = OptionAutoCompleter::instance();
    Completions every_option;
    // The expected names come from the options themselves, so a new option needs no change in this
    // test.
    for (auto const& [name, information] : Options::available_options())
        every_option.append({QString::fromStdString(name), QString::fromStdString(name) + " "});
    // With no options at all, the "set " case would compare two empty lists and prove nothing.
    ASSERT_FALSE(every_option.isEmpty());
    Options::OptionInformation const* storage = Options::option_information("refinement.explorer.storage.type");
    ASSERT_NE(storage, nullptr);
    // With more than one allowed value, the case for values has to offer a real choice. The null
    // check before it guards the access to the list.
    ASSERT_GT(storage->allowed_values.size(), 1u);
    Completions values;
    for (std::string const& value : storage->allowed_values)
        values.append({QString::fromStdString(value), QString::fromStdString(value) + " "});
    // A space after a word moves on to the next one: first the action, then the option's name,
    // then for set one of its allowed values. "list " takes nothing further, and an unknown action
    // or option leads to an empty list and not to a guess.
    check({
        {options, "", {{"get", "get "}, {"help", "help "}, {"list", "list "}, {"reset", "reset "}, {"set", "set "}}},
        {options, "re", {{"reset", "set "}}},
        {options, "set ", every_option},
        {options, "get refinement.explorer.storage.ty", {{"refinement.explorer.storage.type", "pe "}}},
        {options, "list ", {}},
        {options, "set refinement.explorer.storage.type ", values},
        {options, "set no.such.option ", {}},
        {options, "frobnicate ", {}},
    });
}

} // namespace
} // namespace Corvane::GUI
