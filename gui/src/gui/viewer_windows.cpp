/*
 * Fills the opener slots of ViewerOpeners with functions that create and show the viewer windows,
 * so code that knows only the core header can open them. It has to run before the first request
 * for a viewer; running it again just sets the same openers anew. Each opener passes on the
 * caller's tracker, and no pointer to a new window is kept here.
 */
#include "gui/viewer_windows.h"

#include "core/input/interactive_assertion.h"
#include "core/viewer_openers.h"
#include "gui/assertion_debug_window.h"
#include "gui/communication_graph_window.h"
#include "gui/machine_graph_window.h"
#include "gui/machine_structure_window.h"
#include "gui/probe/probe_window.h"
#include "refinement/assertion.h"

namespace Corvane::GUI {

void install_viewer_openers()
{
    // Each viewer window sets its opener here, one block per window.

    // The debugger of a finished assertion that failed (a negated one: passed) with counterexamples.
    ViewerOpeners::assertion_debugger() = [](QSharedPointer<InteractiveAssertion> const& assertion,
                                             SessionActionTracker& tracker) {
        // The null test comes first because status() is called through the pointer.
        if (!assertion || assertion->status() != InteractiveAssertion::Finished)
            return;
        boost::intrusive_ptr<Assertion> const engine_assertion = assertion->refinement_assertion();
        // Equal flags let the window open: failed and not negated (false, false) or passed and
        // negated (true, true). A plain assertion that passed gives true != false and returns
        // without a window.
        if (!engine_assertion || engine_assertion->counterexamples().empty() ||
            engine_assertion->passed() != engine_assertion->is_negated())
            return;
        auto* window = new AssertionDebugWindow(assertion, tracker, nullptr);
        window->show();
    };

    // The unique_ptr travels by non-const reference, so the window's constructor can move the
    // object out; callers must not count on still holding it afterwards.
    ViewerOpeners::probe() = [](std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker) {
        (new ProbeWindow(probeable, tracker, nullptr))->show();
    };

    ViewerOpeners::machine_graph() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                        SessionActionTracker& tracker, ProcessCompiler::SemanticModel model,
                                        boost::intrusive_ptr<Machine> const& machine, Node const& root) {
        (new MachineGraphWindow(session, tracker, model, machine, root, nullptr, nullptr))->show();
    };

    ViewerOpeners::communication_graph() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                              SessionActionTracker& tracker,
                                              boost::intrusive_ptr<HighLevelMachine> const& machine) {
        (new CommunicationGraphWindow(session, tracker, machine, nullptr))->show();
    };

    ViewerOpeners::machine_structure() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                            SessionActionTracker& tracker,
                                            boost::intrusive_ptr<Machine> const& machine) {
        (new MachineStructureWindow(session, tracker, machine))->show();
    };
}

} // namespace Corvane::GUI
