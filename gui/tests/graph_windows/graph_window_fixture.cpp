/*
 * Prepares what each graph window test needs and drives the windows from outside. A session is
 * compiled once from the script and shared by the tests, while each test gets its own tracker and
 * its own list of spinner messages, filled through a static hook. Helpers turn process names into
 * machines, open windows on them and run the event loop until a message, a deletion or a dialog
 * shows how far a window has come. The hook points into the test object, so it is set in the
 * constructor and cleared last in the destructor.
 */
#include "graph_window_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "dialogs.h"
#include "core/solarized_light_theme.h"
#include "core/theme.h"
#include "event_loop.h"
#include "expressions/process_expression.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"

namespace Corvane::GUI::Testing {

// The raw string lets quotation marks such as those in s."x" stand without escapes. In Renamed,
// the renaming turns WX's w and x into y and z, so both sides offer y, then z, and agree on both.
// Tests compare state numbers, labels and window texts with this script, so a change here can
// alter their expected values.
char const* const script = R"(channel a, b, c, d, tick
channel s : {"x"}

P = a -> STOP
Q = (b -> SKIP) |~| STOP
M = a -> (a -> M [] b -> STOP) [] a -> c -> M

T1 = tick -> a -> T1
T2 = tick -> b -> T2
T3 = tick -> c -> T3
Three = (T1 [| {tick} |] T2) [| {tick} |] T3

A = a -> tick -> A
B = a -> tick -> B
C = b -> tick -> C
D = b -> tick -> D
Four = (A [| {a, tick} |] B) [| {tick} |] (C [| {b, tick} |] D)

transparent sbisim
Worker = a -> b -> Worker
Other = a -> c -> Other
Named = sbisim(Worker) [| {a} |] Other

X = a -> b -> X
Y = a -> c -> Y
Partners = X [a <-> a, b <-> c] Y

Quoted = s."x" -> STOP

channel w, x, y, z
Backwards = z -> y -> x -> w -> STOP
WX = w -> x -> WX
YZ = y -> z -> YZ
Renamed = WX [[w <- y, x <- z]] [| {y, z} |] YZ
)";

GraphWindowTest::GraphWindowTest()
{
    // The theme outlives a single test, so only the first test to find none activates one.
    if (Theme::instance() == nullptr)
        SolarizedLightTheme::activate();
    // The tracker is new for each test although the session is shared, so it must be told of the
    // session here. Window ages count from this one: the next session announced makes a window one
    // session old.
    tracker.new_session_created(*session());
    GraphWindow::spinner_message_hook_for_testing() = [this](QString const& message) {
        spinner_messages.append(message);
    };
}

GraphWindowTest::~GraphWindowTest()
{
    // Windows left open by a failing test close before the tracker goes.
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (auto* const window = qobject_cast<GraphWindow*>(widget)) {
            // Closing may delete the window during the wait, so it is watched through a guarded
            // pointer. Deleting that pointer afterwards does nothing if the window has gone, and
            // removes it by hand if the wait gave up.
            QPointer<GraphWindow> const guarded(window);
            window->close();
            wait_until_closed(guarded);
            delete guarded.data();
        }
    // Cleared only after the windows have closed, since they may still send messages while
    // closing. The hook captured this object and would otherwise be called with a dangling pointer
    // in the next test.
    GraphWindow::spinner_message_hook_for_testing() = nullptr;
}

std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& GraphWindowTest::session()
{
    // A function-local static is initialised on the first call only, so the script is loaded once
    // per run of the program.
    static std::shared_ptr<ProcessCompiler::CSP::CSPSession> const loaded = [] {
        auto made = std::make_shared<ProcessCompiler::CSP::CSPSession>();
        made->load_strings_as_file("graphs.csp", {{"graphs.csp", script}});
        return made;
    }();
    return loaded;
}

boost::intrusive_ptr<Machine> GraphWindowTest::machine(std::string const& process)
{
    return session()->parse_process(process).first->evaluate_to_machine(*session(), ProcessCompiler::SemanticModel::T,
                                                                        nullptr);
}

boost::intrusive_ptr<HighLevelMachine> GraphWindowTest::high_level_machine(std::string const& process)
{
    boost::intrusive_ptr<Machine> const compiled = machine(process);
    // The view is a raw pointer into the compiled machine. The intrusive pointer returned takes
    // its own reference before the local one is released, so the machine survives the return. A
    // machine of another kind gives a recorded failure and a null result.
    HighLevelMachine* const high_level = compiled->view_as_high_level_machine();
    EXPECT_NE(high_level, nullptr) << process << " is not a high-level machine";
    return boost::intrusive_ptr<HighLevelMachine>(high_level);
}

TabularEnumeratedMachine& GraphWindowTest::tabular(boost::intrusive_ptr<Machine> const& machine)
{
    // The reference returned owns nothing, so the caller must hold on to the machine while using
    // it. A reference cannot be null, hence the exception instead of a recorded failure.
    TabularEnumeratedMachine* const table = machine->view_as_tabular_enumerated_machine();
    if (table == nullptr)
        throw std::logic_error("the machine is not tabular");
    return *table;
}

unsigned int GraphWindowTest::event(std::string const& text)
{
    // Numbers are tried from 1 upwards until the session has no event for one. As 0 is never
    // tried, it can stand for "not found" in the result.
    for (unsigned int number = 1; session()->uncompile_event(number); ++number)
        if (session()->uncompile_event(number)->to_string(session().get(), false) == text)
            return number;
    ADD_FAILURE() << "no event " << text;
    return 0;
}

QPointer<MachineGraphWindow> GraphWindowTest::open_machine_graph(boost::intrusive_ptr<Machine> const& machine,
                                                                 Behaviour const* behaviour, Node const* node)
{
    std::unique_ptr<Node> const root = machine->root_node();
    auto* const window = new MachineGraphWindow(session(), tracker, ProcessCompiler::SemanticModel::T, machine,
                                                node != nullptr ? *node : *root, behaviour, nullptr);
    window->show();
    return window;
}

QPointer<CommunicationGraphWindow>
GraphWindowTest::open_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine)
{
    auto* const window = new CommunicationGraphWindow(session(), tracker, machine, nullptr);
    window->show();
    return window;
}

bool GraphWindowTest::wait_until_drawn_or_closed(std::function<bool()> const& closed, int drawings)
{
    // Messages add up over all windows of a test, so a second window has to wait for two drawings.
    // The result is also true when the window closed, which is why wait_until_drawn looks at the
    // window again.
    return handle_events_until([&] {
        return closed() || spinner_messages.count(QStringLiteral("Rendering")) >= drawings;
    });
}

bool GraphWindowTest::spinner_gone(GraphWindow& window)
{
    auto* const spinner = window.findChild<ProgressSpinner*>();
    return handle_events_until([spinner] { return !spinner->isVisible(); });
}

QGraphicsScene& GraphWindowTest::scene(GraphWindow& window)
{
    return *window.findChild<MapsStyleView*>(QStringLiteral("graphGraphicsView"))->scene();
}

QPointer<QTimer> GraphWindowTest::answer_next_dialog(std::function<void(QWidget&)> answer)
{
    // The qualified name is needed: without it the call would find this member function and
    // recurse.
    return Testing::answer_next_dialog(std::move(answer));
}

std::pair<QString, QString> GraphWindowTest::save_as(GraphWindow& window, QString const& file)
{
    std::pair<QString, QString> message;
    QPointer<QTimer> message_answer;
    // The answer is set up before the click below, because the click does not return until the
    // dialogs it opens have ended. Both captured locals are therefore still alive when the answer
    // runs.
    answer_next_dialog([&message, &message_answer, file](QWidget& dialog) {
        auto* const file_dialog = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(file_dialog, nullptr);
        EXPECT_EQ(file_dialog->windowTitle(), "Save File");
        EXPECT_TRUE(file_dialog->nameFilters().last() == "GraphViz (*.dot)");
        file_dialog->selectFile(file);
        // A file in a folder that does not exist is not selected: type it.
        if (auto* const name = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        // The message box of a failure shows while the dialog's accept is still on the stack.
        message_answer = answer_next_dialog([&message](QWidget& box) {
            auto* const message_box = qobject_cast<QMessageBox*>(&box);
            ASSERT_NE(message_box, nullptr);
            message = {message_box->windowTitle(), message_box->text()};
            message_box->button(QMessageBox::Ok)->click();
        });
        // QFileDialog declares accept as protected while QDialog has it public. The cast only gets
        // past the access check; the virtual call still runs the file dialog's version.
        static_cast<QDialog*>(file_dialog)->accept();
    });
    window.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    // A save that succeeded shows no message box: stop waiting for one.
    delete message_answer.data();
    // Both strings are still empty unless a message box was answered. The timer had to be deleted
    // first, as its answer refers to this local variable and could otherwise fire on a later
    // dialog.
    return message;
}

} // namespace Corvane::GUI::Testing
