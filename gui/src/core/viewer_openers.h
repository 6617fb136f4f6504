#pragma once

// The openers of the viewer windows that GUI core windows offer (the machine
// structure and communication graph windows of an assertion's machine). The
// viewers fill the table when they are built; until then an opener is empty
// and opening does nothing.

#include <functional>
#include <memory>

#include <boost/intrusive_ptr.hpp>

namespace Corvane {
class HighLevelMachine;
class Machine;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class SessionActionTracker;

// GUI thread only: set once at start-up, read when a window opens a viewer.
struct ViewerOpeners {
    using MachineStructureOpener = std::function<void(std::shared_ptr<ProcessCompiler::Session> const&,
                                                      SessionActionTracker&, boost::intrusive_ptr<Machine> const&)>;
    using CommunicationGraphOpener =
        std::function<void(std::shared_ptr<ProcessCompiler::Session> const&, SessionActionTracker&,
                           boost::intrusive_ptr<HighLevelMachine> const&)>;

    // Opens and shows a new machine structure window without a parent.
    static MachineStructureOpener& machine_structure();
    // Opens and shows a new communication graph window without a parent.
    static CommunicationGraphOpener& communication_graph();
};

} // namespace Corvane::GUI
