#pragma once

// A debug context walks one counterexample down the machines it is made of:
// each behaviour of a composite machine divides into the behaviours of its
// components, and an internal event of a behaviour can be traced to the
// component event it stands for.

#include <memory>
#include <vector>

#include "orvel/export.h"
#include "orvel/lts/events.h"
#include "orvel/tasks/progress_reporter.h"

namespace Orvel {
class Canceller;
}

namespace Orvel::Assertions {

class Behaviour;
class PropertyCounterexample;
class RefinementCounterexample;

// Built over a counterexample that an assertion's execute made (one a program
// built itself has nothing to divide: PreconditionError). Construction
// announces the task "Dividing counterexamples", which initialise finishes;
// initialise divides everything once, and then every query answers with
// behaviours this context handed out, and accepts only those
// (PreconditionError otherwise). Any thread may use a context, also several at
// once; a query made while initialise runs answers as one made before it.
class ORVEL_EXPORT DebugContext {
public:
    // An eliding context leaves out the levels of machines that only wrap
    // another machine; a full one keeps every level.
    DebugContext(const RefinementCounterexample& counterexample, bool eliding);
    DebugContext(const PropertyCounterexample& counterexample, bool eliding);
    virtual ~DebugContext();
    DebugContext(const DebugContext&) = delete;
    DebugContext& operator=(const DebugContext&) = delete;

    // Once only. CancelledError when the canceller (may be null) stopped it;
    // such a context cannot be initialised again.
    void initialise(Canceller* canceller = nullptr);
    // SPEC's behaviour then IMPL's (of SPEC [M= IMPL), or the one
    // behaviour of a property counterexample.
    std::vector<std::shared_ptr<Behaviour>> root_behaviours() const;
    // The behaviours of the component machines, in order; empty for a
    // behaviour that does not divide.
    std::vector<std::shared_ptr<Behaviour>> behaviour_children(const Behaviour& behaviour) const;
    // The deepest behaviour below this one that performs a visible event at
    // trace position `index`; empty when nothing below reveals it.
    std::shared_ptr<Behaviour> reveal_tau(const Behaviour& behaviour, unsigned int index) const;
    // The trace with each TAU replaced by the event it stands for, where known.
    std::vector<LTS::CompiledEvent> reveal_taus_in_trace(const Behaviour& behaviour) const;
    // Every visible event of the machines of the context, ascending.
    std::vector<LTS::CompiledEvent> full_alphabet() const;
    TaskId root_task_id() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace Orvel::Assertions
