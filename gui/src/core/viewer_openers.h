#pragma once

// The openers of the viewer and debugger windows that GUI core windows and the
// console offer (the machine structure and communication graph windows of an
// assertion's machine; the windows of the console's commands). The viewers
// fill the table when they are built; until then an opener is empty and
// opening does nothing.

#include <functional>
#include <memory>

#include <QSharedPointer>

#include <boost/intrusive_ptr.hpp>

#include "compiler/semantic_model.h"

namespace Corvane {
class HighLevelMachine;
class Machine;
class Node;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class InteractiveAssertion;
class Probeable;
class SessionActionTracker;

// GUI thread only: set once at start-up, read when a window opens a viewer.
struct ViewerOpeners {
    using MachineStructureOpener = std::function<void(std::shared_ptr<ProcessCompiler::Session> const&,
                                                      SessionActionTracker&, boost::intrusive_ptr<Machine> const&)>;
    using CommunicationGraphOpener =
        std::function<void(std::shared_ptr<ProcessCompiler::Session> const&, SessionActionTracker&,
                           boost::intrusive_ptr<HighLevelMachine> const&)>;

    // The last argument is the machine's root node, freed once the window is made.
    using MachineGraphOpener =
        std::function<void(std::shared_ptr<ProcessCompiler::Session> const&, SessionActionTracker&,
                           ProcessCompiler::SemanticModel, boost::intrusive_ptr<Machine> const&, Node const&)>;
    using AssertionDebuggerOpener =
        std::function<void(QSharedPointer<InteractiveAssertion> const&, SessionActionTracker&)>;
    // The window takes the probeable out of the pointer; what it leaves is deleted afterwards.
    using ProbeOpener = std::function<void(std::unique_ptr<Probeable>&, SessionActionTracker&)>;

    // Opens and shows a new machine structure window without a parent.
    static MachineStructureOpener& machine_structure();
    // Opens and shows a new communication graph window without a parent.
    static CommunicationGraphOpener& communication_graph();
    // Opens and shows a new machine graph window without a parent, with no
    // behaviour highlighted.
    static MachineGraphOpener& machine_graph();
    // Opens and shows a new debug window of a failed assertion without a parent.
    static AssertionDebuggerOpener& assertion_debugger();
    // Opens and shows a new probe window without a parent.
    static ProbeOpener& probe();
};

} // namespace Corvane::GUI
