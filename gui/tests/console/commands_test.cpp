// The console's commands: help and the descriptions, processes, profiling data, evaluation, types,
// folders, quitting, loading and reloading while a check runs, running assertions, and the version.
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "core/console/command.h"
#include "core/console/commands/evaluate_command.h"
#include "core/console/commands/file_change.h"
#include "core/console/commands/assertion_counterexample_command.h"
#include "core/console/commands/assertion_statistics_command.h"
#include "core/console/commands/assertions_command.h"
#include "core/console/commands/change_directory_command.h"
#include "core/console/commands/communication_graph_command.h"
#include "core/console/commands/debug_assertion_command.h"
#include "core/console/commands/get_type_command.h"
#include "core/console/commands/graph_command.h"
#include "core/console/commands/help_command.h"
#include "core/console/commands/load_command.h"
#include "core/console/commands/machine_structure_command.h"
#include "core/console/commands/option_command.h"
#include "core/console/commands/probe_command.h"
#include "core/console/commands/processes_command.h"
#include "core/console/commands/profiling_data_command.h"
#include "core/console/commands/quit_command.h"
#include "core/console/commands/reload_command.h"
#include "core/console/commands/run_assertion_command.h"
#include "core/console/commands/version_command.h"
#include "core/manual.h"
#include "pictures.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {
namespace {

using Testing::Block;
using Testing::ConsoleTest;
using Testing::error;
using Testing::handle_events_until;
using Testing::run_to_end;
using Testing::output;

// Holds the whole text of each description, line breaks and spaces included, so a changed word in
// a command has to be changed in the table as well. The same table also checks under which name
// each command is registered.
TEST_F(ConsoleTest, EveryCommandsDescriptions)
{
    // The name is the key the command is looked up by, without its colon. For the evaluate row it
    // only labels a failure, because that command has no entry in the map.
    struct Case {
        char const* name;
        Command const* command;
        char const* short_description;
        char const* detailed_description;
    };
    Case const cases[] = {
        {"assertions", AssertionsCommand::instance(), "Prints the list of all assertions",
         ":assertions\nLists all assertions currently defined."},
        {"cd", ChangeDirectoryCommand::instance(), "Changes the current directory to load CSP files from",
         ":cd <directory>\nChanges the current directory to the specified path."},
        {"communication_graph", CommunicationGraphCommand::instance(), "Displays the communication graph of the given process",
         ":communication_graph <process expression>\nDispays the communication graph of the given process.\nThe communication graph of a process contains a vertex for each component\nprocess, and has an edge between any two processes that synchronise on one\nor more events."},
        {"counterexample", AssertionCounterexampleCommand::instance(), "Prints the counterexamples to the specified assertion, assuming it failed.",
         ":counterexamples <assertion index>\nPretty-prints a textual description of the counterexample to the specified\nassertion."},
        {"debug", DebugAssertionCommand::instance(), "Debugs the given assertion, assuming it failed",
         ":debug <assertion index>\nDebugs the assertion at the specified index, assuming that is has\nbeen run and has failed."},
        {"graph", GraphCommand::instance(), "Displays the LTS of the given process",
         ":graph <process expression>\n:graph [Model] <process expression>\nDisplays a graph of the LTS of the specified processs. The graph is rendered\nusing GraphViz and requires the machine to be enumerated first. Therefore, it\nwould be unwise to attempt to display processes that are likely to have more\nthan 1000 states (or so).\n\nThe semantic model in which the machine is constructed can be specified by\npre-pending [T], [F], [FD] etc. For example, :graph [F] P, would display\na graph of P in the failures model. If no model is specified it defaults\nto the failures-divergences model.\n"},
        {"help", HelpCommand::instance(), "Displays the available commands",
         ":help or :help <command>\nEither prints a list of the available commands and a short description, \nor if the second variant is used, displays detailed helpp for the\nspecified command."},
        {"load", LoadCommand::instance(), "Loads the specified CSP file",
         ":load <file name>\nLoads the specified csp file, discarding any currently loaded files and\nany currently running assertions."},
        {"options", OptionCommand::instance(), "Manipulates various options",
         ":options or :options list\nLists the available options.\n:options get <key>\nGives the current value of the specified option.\n:options help <key>\nDisplays help information about the given option.\n:options reset <key>\nResets the option to the default value.\n:options set <key> <value>\nSets the value of the specified option.\n"},
        {"probe", ProbeCommand::instance(), "Allows manual exploration of a process' transitions",
         ":process <process expression>\nAllows manual exploration of a process' tranistion"},
        {"processes", ProcessesCommand::instance(), "Lists all bound process names",
         ":processes <include functions>\nLists all processes that are currently bound. If no argument is\nspecified then functions that evaluate to processes are included.\nIf false is specified as an argument, then functions that evaluate to\nprocesses are not included."},
        {"profiling_data", ProfilingDataCommand::instance(), "Displays the current profiling data, if profiling is enabled.",
         ":profiling_data\nIf profiling is enabled, displays in the console various profiling\nstatistics about all functions that have been evaluated after the most\nrecent load/reload."},
        {"quit", QuitCommand::instance(), "Quits the application",
         ":quit\nQuits the application."},
        {"reload", ReloadCommand::instance(), "Reloads the current file",
         ":reload\nReloads the current file, if there is one. Otherwise, restores the session\nto an empty session, as thought the program had just been opened."},
        {"run", RunAssertionCommand::instance(), "Runs the given assertion",
         ":run <assertion index>\nRuns the assertion at the specified index, according to the order they\nare displayed in on the right hand side."},
        {"statistics", AssertionStatisticsCommand::instance(), "Displays statistics about an assertion that is, or has, been checked",
         ":statistics <assertion index>\nDisplays statistics about the assertion, providing checking has started.\nThe statistics include the number of state pairs and transitions visited,\nalong with details regarding the memory consumption and timings."},
        {"structure", MachineStructureCommand::instance(), "Displays the structure of the given process",
         ":structure <process expression>\n:structure [Model] <process expression>\nDispays the compiled structure of the given process, as generated by Orvel.\nIn particular, this can be used to check if a machine has been constructed\nin the correct way, and also to assess how effective compression has been.\n\n\nThe semantic model in which the machine is constructed can be specified by\npre-pending [T], [F], [FD] etc. For example, :structure [F] P, would compile\nP in the failures model. If no model is specified it defaults to the\nfailures-divergences model."},
        {"type", GetTypeCommand::instance(), "Prints the type of the expression",
         ":type <expression>\nPrints the type of the given expression, or throws an error to indicate the\nexpression cannot be type-checked."},
        {"version", VersionCommand::instance(), "Displays the running Orvel version",
         ":version\nDisplays the running Orvel version."},
        {"evaluate", EvaluateCommand::instance(), "Evaluates the expression and prints the result",
         "Evaluates the expression and prints the result"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command->short_description(), c.short_description);
        EXPECT_EQ(c.command->detailed_description(), c.detailed_description);
        // Evaluation runs for a line without a colon, as "1+1" does further down, so it is
        // described like the others but not registered. For the other rows the lookup must give
        // the very same instance, not just an equal text.
        if (c.command != EvaluateCommand::instance()) {
            EXPECT_EQ(console().commands().value(c.name), c.command);
        }
    }
    // The table has 20 rows and evaluate is not in the map, which leaves 19. A command that is
    // registered without a row in the table passes the loop above and is caught only here.
    EXPECT_EQ(console().commands().size(), 19);
}

// Takes the listing of a plain :help as the reference, first checking it line by line and then
// using it again as the second block that an unknown name must produce.
TEST_F(ConsoleTest, HelpListsTheCommandsOrDescribesOne)
{
    std::vector<Block> const listing = run(":help");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].type, InteractiveConsole::OutputText);
    QStringList const lines = listing[0].text.split('\n');
    ASSERT_EQ(lines.size(), 19 + 4);
    int line = 0;
    // The listing has to follow the map's own iteration order, so the line number advances
    // together with the iterator. Each name is padded to 22 columns after the colon; the 10
    // characters of "assertions" are followed by 12 spaces.
    for (auto command = console().commands().cbegin(); command != console().commands().cend(); ++command, ++line)
        EXPECT_EQ(lines[line], ":" + command.key().leftJustified(22) + command.value()->short_description());
    // Written out in full, so that the padding is checked once against a literal and not only
    // against the same call that builds the expected lines above.
    EXPECT_EQ(lines[0], ":assertions            Prints the list of all assertions");
    EXPECT_EQ(lines[19], "");
    EXPECT_EQ(lines[20], "Type :help <command> for further help on a given command");
    EXPECT_EQ(lines[21], "Further help is available in the manual, available at");
    // The manual that comes with the program: the project's README, copied into the build tree.
    EXPECT_EQ(lines[22], manual_file() + ".");
    // The path that is printed must lead to a file that can be read, and its first line must be
    // the heading of the project's README. An empty or different file at that path fails here.
    QFile manual(manual_file());
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << manual_file().toStdString();
    EXPECT_TRUE(manual.readLine().startsWith("# Corvane"));

    // Only whole names: "opt" is no command here, though ":opt" runs the options command.
    EXPECT_EQ(run(":help opt"), (std::vector<Block>{error("opt is not a recognised command"), listing[0]}));
    // The two spaces show that extra blanks before the name are skipped. A known name gives its
    // detailed description alone, without the listing.
    EXPECT_EQ(run(":help  load"), std::vector<Block>{output(console().commands().value("load")->detailed_description())});
}

// The script binds three plain processes and one function, F, that evaluates to a process. The
// channel a is no process and must not appear in either list.
TEST_F(ConsoleTest, ProcessesAndProfilingData)
{
    write_script("processes.csp", "channel a\nSTOPPER = STOP\nalpha = a -> STOP\nB = alpha\nF(x) = a -> F(x)\n");
    load("processes.csp");
    // The expected text goes through the console's own column wrapping, so the test fixes the
    // names and their order but not the layout. Capitals sort before small letters, which puts
    // STOPPER ahead of alpha.
    QString const with_functions = console().wrap_text_into_columns({"B", "F", "STOPPER", "alpha"});
    QString const without_functions = console().wrap_text_into_columns({"B", "STOPPER", "alpha"});
    struct Case {
        char const* line;
        std::vector<Block> expected;
    };
    // Blanks around an argument are ignored, so "  true " counts as true, but case matters and
    // "False" is refused. For :profiling_data, blanks alone count as no argument, while "x" is
    // reported as invalid even though profiling is off.
    Case const cases[] = {
        {":processes", {output(with_functions)}},
        {":processes  true ", {output(with_functions)}},
        {":processes false", {output(without_functions)}},
        {":processes False", {error("Invalid argument False")}},
        {":profiling_data x", {error("Invalid argument x")}},
        {":profiling_data  ", {error("Profiling is not active")}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.expected);
    }
}

// Each kind of answer has its own output type: ResultText for a value, TypeText for a type and
// ErrorText for a failure. The blocks are compared with their type, so the right text under the
// wrong type fails too.
TEST_F(ConsoleTest, EvaluationAndTypes)
{
    load("good.csp");
    struct Case {
        char const* line;
        std::vector<Block> expected;
    };
    // A line of blanks is an error and not an empty result. In ":type  1+1" only the first space
    // separates the command from its expression; the second stays in the expression and is printed
    // again, hence the space before "1+1 :: Int".
    Case const cases[] = {
        {"   ", {error("Expected an expression to evaluate")}},
        {"1+1", {output("2", InteractiveConsole::ResultText)}},
        {"double(3)", {output("4", InteractiveConsole::ResultText)}},
        {":type  1+1", {output(" 1+1 :: Int", InteractiveConsole::TypeText)}},
        {":type   ", {error("Expected an expression to evaluate")}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.expected);
    }
    // An evaluation error is the compiler's text; a type error comes from the session.
    for (char const* line : {"head(<>)", ":type 1 + true"}) {
        SCOPED_TRACE(line);
        std::vector<Block> const blocks = run(line);
        // Exactly one block is expected, and only its type and the presence of some text are
        // checked, so a different wording of the message does not break the test. The size check
        // is fatal because the next lines read the first block.
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].type, InteractiveConsole::ErrorText);
        EXPECT_FALSE(blocks[0].text.isEmpty());
    }
}

TEST_F(ConsoleTest, ChangeDirectoryReadsATildeAsTheHomeFolder)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath("x");
    // The environment and the current folder belong to the whole process, so both are saved here
    // and put back at the end for the tests that follow.
    QByteArray const previous_home = qgetenv("HOME");
    QString const previous = QDir::currentPath();
    qputenv("HOME", home.path().toUtf8());
    EXPECT_EQ(run(":cd ~/x"), std::vector<Block>{});
    // The canonical path resolves symbolic links. The temporary folder may be reached through one,
    // and the current path may then be spelled differently from the path that home reports.
    EXPECT_EQ(QDir::currentPath(), QDir(home.filePath("x")).canonicalPath());
    // Neither a missing argument nor a missing folder prints anything. The check after both
    // commands shows that the current folder stayed at x, so a plain :cd does not go to the home
    // folder.
    EXPECT_EQ(run(":cd"), std::vector<Block>{});
    EXPECT_EQ(run(":cd no-such-folder"), std::vector<Block>{});
    EXPECT_EQ(QDir::currentPath(), QDir(home.filePath("x")).canonicalPath());
    // Later relative paths are resolved from there.
    ASSERT_TRUE(QFile::copy(script("good.csp"), "good.csp"));
    // The target names are relative, so both copies land in the folder that :cd selected. The load
    // that follows also uses a bare name and finds the script only if it is resolved against that
    // folder.
    ASSERT_TRUE(QFile::copy(script("included.csp"), "included.csp"));
    run(":load good.csp");
    // A load that failed to find the script would not give the two assertions of good.csp, so
    // their number stands for success.
    EXPECT_EQ(session().assertions().size(), 2);
    qputenv("HOME", previous_home);
    // The current folder is moved back before home goes out of scope and removes its directory,
    // since some platforms refuse to delete a folder that is in use as the current one.
    QDir::setCurrent(previous);
}

// Checks two halves in order: the command's thread ends while the GUI thread is blocked, and the
// window closes only once the GUI thread handles events again.
TEST_F(ConsoleTest, QuitReturnsAtOnceAndTheWindowsCloseAfterwards)
{
    QWidget window;
    window.resize(200, 100);
    window.setWindowTitle("Corvane");
    window.show();
    Testing::save_picture(window, 67, "window_before_quit");
    // The returned thread has not been started and is deleted by this test. Starting it by hand,
    // without handling events meanwhile, is what keeps the GUI thread blocked during the command.
    CommandThread* const thread = console().handle_command_async(":quit", &canceller_);
    ASSERT_NE(thread, nullptr);
    thread->start();
    // The command does not wait for the GUI thread, which is waiting here.
    EXPECT_TRUE(thread->wait(60000));
    delete thread;
    // No events have been handled since the command was started, so the request to close can only
    // be pending and the window must still be there.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(handle_events_until([&] { return !window.isVisible(); }));
}

// Runs the same course twice, once with :load of another script and once with :reload. Both
// replace the session's assertions, and neither may do so while a check is still using them.
TEST_F(ConsoleTest, LoadAndReloadWaitForARunningCheckToStop)
{
    for (QString const& line : {":load " + script("good.csp"), QString(":reload")}) {
        SCOPED_TRACE(line.toStdString());
        load("slow.csp");
        // The shared pointer keeps the assertion alive after the session has dropped it, so that
        // its final status can still be read below.
        QSharedPointer<InteractiveAssertion> const check = session().assertions().first();
        EXPECT_EQ(run(":run 0"), std::vector<Block>{});
        // The command returns before the check is under way. Without this wait the file change
        // could come first, and there would be no running check to cancel.
        ASSERT_TRUE(handle_events_until([&] { return check->status() == InteractiveAssertion::Checking; }));
        run_to_end(console().handle_command_async(line, &canceller_));
        // The change cancelled the check and waited for it.
        EXPECT_EQ(check->status(), InteractiveAssertion::Compiled);
        EXPECT_FALSE(session().assertions().contains(check));
        // A reload keeps the file that was loaded, slow.csp, while :load switches to good.csp.
        EXPECT_EQ(session().file_name(), line == ":reload" ? script("slow.csp") : script("good.csp"));
        // The session now holds new assertions that have not been run; the old check's status is
        // not carried over to them.
        EXPECT_EQ(session().assertions().first()->status(), InteractiveAssertion::NotStarted);
    }
}

// Ends the action on a thread of its own as soon as the action is cancelled: the end may come before
// or after the waiting thread began to wait.
class EndsWhenCancelled : public Cancellable {
public:
    // Keeps only references, so the tracker and the action must outlive this object and its
    // thread.
    EndsWhenCancelled(SessionActionTracker& tracker, Canceller& action) : tracker_(tracker), action_(action) {}
    // Destroying a std::thread that is still joinable terminates the program, so the thread is
    // joined here even when a test left early.
    ~EndsWhenCancelled() override { join(); }
    void cancel() override
    {
        // Ending the action on another thread lets cancel() return at once, and so the end can
        // fall on either side of the start of the wait. Ended directly in this call, it would come
        // before cancel() returned in every round.
        ender_ = std::thread([this] { tracker_.unregister_action(action_); });
    }
    void join()
    {
        // The thread is joinable only between cancel() and the first join, so calling this without
        // a cancel, or again from the destructor, does nothing.
        if (ender_.joinable())
            ender_.join();
    }

private:
    SessionActionTracker& tracker_;
    Canceller& action_;
    // Empty until cancel() is called. Assigning to it while it is joinable would terminate the
    // program, so a second cancel() needs a join() in between.
    std::thread ender_;
};

TEST_F(ConsoleTest, TheWaitForAFileChangeMissesNoEnd)
{
    SessionActionTracker& tracker = session().action_tracker();
    // Which side comes first, the end or the wait, depends on thread scheduling. Repeating the
    // round gives both orders a chance to occur.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        Canceller action;
        // Declared after the action and therefore destroyed before it, so the join in its
        // destructor still finds the action alive.
        EndsWhenCancelled ender(tracker, action);
        action.add_subscriber(ender);
        ASSERT_TRUE(tracker.register_action(action, false));
        // The wait blocks its thread, so it gets one of its own and the test can put a limit on
        // it.
        std::unique_ptr<QThread> waiter(QThread::create([&] { wait_for_file_change(tracker); }));
        waiter->start();
        // If the end of the action were missed, the waiter would stay blocked; the limit of 60000
        // ms, one minute, turns that into a failure.
        EXPECT_TRUE(waiter->wait(60000));
        // The waiter may return while the ending thread is still inside unregister_action, which
        // uses the action. Joining first makes sure that nothing else touches the action when the
        // subscriber is removed.
        ender.join();
        action.remove_subscriber(ender);
        // The change is over: the tracker takes actions again.
        tracker.new_session_created(*session().session());
    }
}

TEST_F(ConsoleTest, RunStartsACheckOrReportsTheIndex)
{
    load("good.csp");
    // The script has two assertions, so 7 is out of range. The error repeats the index, and the
    // status check that follows shows that no other assertion was started in its place.
    EXPECT_EQ(run(":run 7"), std::vector<Block>{error("7 is not a valid index of an assertion")});
    EXPECT_EQ(session().assertions()[0]->status(), InteractiveAssertion::NotStarted);
    EXPECT_EQ(run(":run 0"), std::vector<Block>{});
    // The empty output above only says that the check was started. Its end comes later, so the
    // status is polled while events are handled.
    EXPECT_TRUE(handle_events_until([&] { return session().assertions()[0]->status() == InteractiveAssertion::Finished; }));
}

TEST_F(ConsoleTest, VersionPrintsTheApplicationsVersion)
{
    QString const previous = QCoreApplication::applicationVersion();
    // A made-up version shows that the command reads the application's property when it runs. The
    // property is shared by the whole process, so the previous value is restored afterwards.
    QCoreApplication::setApplicationVersion("9.8.7");
    EXPECT_EQ(run(":version"), std::vector<Block>{output("9.8.7")});
    QCoreApplication::setApplicationVersion(previous);
}

} // namespace
} // namespace Corvane::GUI
