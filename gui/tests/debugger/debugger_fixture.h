#pragma once

// What the debugger's tests share: the scripts of this folder loaded into a recording console, their
// assertion checked, debug windows opened on it and followed until deleted, clicks on rows through the
// view, and the pictures it saves in gui-pictures/74.

#include <memory>
#include <vector>

#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include "core/input/interactive_assertion.h"
#include "gui/assertion_debug_window.h"
#include "pictures.h"
#include "session_test_support.h"

namespace Corvane {
class Counterexample;
} // namespace Corvane

namespace Corvane::GUI {
class BehaviourItem;
class CounterexampleItem;
} // namespace Corvane::GUI

namespace Corvane::GUI::Testing {

constexpr int debugger_issue = 74;

class DebuggerTest : public SessionTest {
public:
    DebuggerTest();
    ~DebuggerTest() override;

    // Loads the script and checks its only assertion to the end.
    QSharedPointer<InteractiveAssertion> checked(QString const& script_name);
    // A debug window of the assertion, shown, with every division ended and the layouts done.
    AssertionDebugWindow& open(QSharedPointer<InteractiveAssertion> const& assertion, bool wait = true);
    // Loads, checks and opens.
    AssertionDebugWindow& open(QString const& script_name) { return open(checked(script_name)); }

    // Handles events until no item of the window divides and every posted relayout has run.
    static bool divided(AssertionDebugWindow& window);
    // Runs posted relayouts.
    static void settle();
    // Whether the window has been deleted (closing deletes it later; this delivers the deletion).
    static bool deleted(QPointer<AssertionDebugWindow> const& window);

    static CounterexampleItem& current(AssertionDebugWindow& window);
    // The current item's rows in display order.
    static std::vector<BehaviourItem*> rows(AssertionDebugWindow& window);
    // The centre, in the row's coordinates, of the row's drawn cell or node.
    static QPointF cell_centre(BehaviourItem const& row, int cell);
    static QPointF node_centre(BehaviourItem const& row, int node);
    // A left click at the point of the row through the window's view (press and release at one place).
    static void click(AssertionDebugWindow& window, BehaviourItem const& row, QPointF const& point);
    static void double_click(AssertionDebugWindow& window, BehaviourItem const& row, QPointF const& point);

    // Adds a counterexample to the engine assertion's list (a stand-in of a type of the test's choice).
    static void add_counterexample(InteractiveAssertion& assertion, std::unique_ptr<Counterexample> counterexample);

    // A debug window is pictured once its spinner has faded out.
    void save(QWidget& widget, QString const& name);

    std::vector<QPointer<AssertionDebugWindow>> windows_;
};

} // namespace Corvane::GUI::Testing
