/*
 * Builds one script object on first use, with two consoles whose sessions each load their own
 * file, and hands tests its checked assertions, compiled machines and event numbers. A global
 * environment installs the task monitor and theme before the tests and deletes the script object
 * after them. Text lookups go through the first session; the second only supplies a machine
 * foreign to it. Checks and divisions are awaited by running the event loop until a status or flag
 * changes.
 */
#include "panels_fixture.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "core/input/interactive_assertion.h"
#include "core/input/interactive_session.h"
#include "core/session_action_tracker.h"
#include "core/solarized_light_theme.h"
#include "core/task_monitor.h"
#include "event_loop.h"
#include "expressions/process_expression.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "recording_console.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/counterexample.h"
#include "runtime/task_monitor.h"
#include "sessions/session.h"

namespace Corvane::GUI::Testing {

namespace {

PanelsScript* script_instance = nullptr;

// The GUI task monitor, the theme, and the script's session gone before the application object.
class PanelsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Corvane::TaskMonitor::set_shared_task_monitor(new TaskMonitor);
        SolarizedLightTheme::activate();
    }
    void TearDown() override
    {
        // Pool tasks end first and the events they posted are delivered while the script still
        // exists. The second delivery covers what its destruction posts, and the monitor from
        // SetUp() stays installed until then.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        PanelsScript::destroy();
        QCoreApplication::sendPostedEvents();
        Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new PanelsEnvironment);

} // namespace

PanelsScript& PanelsScript::instance()
{
    if (script_instance == nullptr)
        script_instance = new PanelsScript;
    return *script_instance;
}

void PanelsScript::destroy()
{
    delete script_instance;
    // Null makes a second destroy() do nothing and lets instance() build a fresh script.
    script_instance = nullptr;
}

PanelsScript::PanelsScript()
    : console_(std::make_unique<RecordingConsole>()), other_console_(std::make_unique<RecordingConsole>())
{
    QString const scripts = QString::fromUtf8(CORVANE_PANELS_SCRIPTS);
    // A failed load is recorded against whichever test first asked for the script, and
    // construction goes on.
    EXPECT_TRUE(console_->session().load_file(scripts + QStringLiteral("/panels.csp")));
    EXPECT_TRUE(other_console_->session().load_file(scripts + QStringLiteral("/other.csp")));
    // Compiling a process that performs every event of the script interns them all.
    machine(
        "x -> y -> z -> c.<a> -> c.<a, b> -> long_event_number_one_with_a_name_of_many_letters -> "
        "long_event_number_two_with_a_name_of_many_letters -> long_event_number_three_with_a_name_of_many_letters -> "
        "STOP");
}

// Defined here because deleting the consoles needs the complete RecordingConsole, which the header
// only declares.
PanelsScript::~PanelsScript() = default;

InteractiveSession& PanelsScript::session()
{
    return console_->session();
}

std::shared_ptr<ProcessCompiler::Session> const& PanelsScript::compiler_session()
{
    return console_->session().session();
}

SessionActionTracker& PanelsScript::tracker()
{
    return console_->session().action_tracker();
}

QSharedPointer<InteractiveAssertion> PanelsScript::checked(QString const& text)
{
    for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions()) {
        if (assertion->description() != text)
            continue;
        // A finished assertion is returned at once, so tests naming the same text share one check.
        // After a timeout the expectation fails, but the unfinished assertion is still returned.
        if (assertion->status() != InteractiveAssertion::Finished) {
            assertion->start(*console_);
            EXPECT_TRUE(
                handle_events_until([&] { return assertion->status() == InteractiveAssertion::Finished; }, 60000))
                << text.toStdString();
        }
        return assertion;
    }
    ADD_FAILURE() << "no assertion " << text.toStdString();
    return {};
}

Counterexample const& PanelsScript::counterexample(QString const& text)
{
    // This pointer is released on return, so the reference is usable only while another owner
    // keeps the engine assertion.
    boost::intrusive_ptr<Assertion> const assertion = checked(text)->refinement_assertion();
    EXPECT_FALSE(assertion->counterexamples().empty()) << text.toStdString();
    return *assertion->counterexamples().front();
}

MachinePtr PanelsScript::machine(std::string const& text, ProcessCompiler::SemanticModel model)
{
    ProcessCompiler::Session& session = *compiler_session();
    return session.parse_process(text).first->evaluate_to_machine(session, model, nullptr);
}

MachinePtr PanelsScript::foreign_machine()
{
    ProcessCompiler::Session& session = *other_console_->session().session();
    return session.parse_process("P").first->evaluate_to_machine(session, ProcessCompiler::T, nullptr);
}

unsigned int PanelsScript::event(std::string const& name)
{
    ProcessCompiler::Session const& session = *compiler_session();
    // Numbers start at 1 and end at the first one the session does not know. The session is const
    // here, so only names interned earlier, as by the constructor's process, are found.
    for (unsigned int number = 1; session.uncompile_event(number); ++number)
        if (session.uncompile_event(number)->to_string(&session, false) == name)
            return number;
    ADD_FAILURE() << "no event " << name;
    return 0;
}

bool divide(CounterexampleItem& item)
{
    bool finished = false;
    bool successful = false;
    // Connected before the start, so a result signalled during start_division() is not missed.
    QObject::connect(&item, &CounterexampleItem::behaviour_divide_finished, [&](bool result) {
        finished = true;
        successful = result;
    });
    item.start_division();
    if (!handle_events_until([&] { return finished; }, 60000) || !successful)
        return false;
    // The relayout that the new rows scheduled.
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace Corvane::GUI::Testing
