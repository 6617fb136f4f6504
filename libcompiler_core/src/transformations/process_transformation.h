#pragma once

// A change made to the processes of an assertion before they are compiled,
// and optionally to their machines afterwards. Strategies apply an assertion's
// transformations in the order they were added, to the SPEC side and
// to the implementation side separately. Tau priority (tau_priority_over.h) is
// the one transformation there is.

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"
#include "pretty_printer/session_printer.h"
#include "processes/process.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::ProcessCompiler {

class Session;

// Owned by one assertion, and used under that assertion's compile lock: one
// thread at a time. Every operation of the base leaves its argument unchanged.
class ProcessTransformation : public SessionPrintable {
public:
    explicit ProcessTransformation(Session& session) : session_(session) {}

    virtual ProcessPtr transform_implementation(ProcessPtr const& process, Task* task, Canceller* canceller);
    virtual ProcessPtr transform_specification(ProcessPtr const& process, Task* task, Canceller* canceller);
    virtual MachinePtr transform_compiled_implementation(MachinePtr const& machine, Task* task, Canceller* canceller);
    virtual MachinePtr transform_compiled_specification(MachinePtr const& machine, Task* task, Canceller* canceller);

    Session& session() const { return session_; }

private:
    Session& session_;
};

} // namespace Corvane::ProcessCompiler
