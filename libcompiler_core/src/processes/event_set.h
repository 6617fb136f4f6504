#pragma once

// A fixed number of events that prints itself in the script's syntax: what a
// session gives back for a set of event numbers.

#include "lts/fixed_array.h"
#include "processes/event.h"

namespace Corvane::ProcessCompiler {

// Made with n empty entries, which the session's subclass fills. One owner; it
// holds a reference to each of its events.
class EventSet : public SessionPrintable, public FixedArray<EventPtr> {
public:
    explicit EventSet(unsigned int n) : FixedArray<EventPtr>(n) {}
};

} // namespace Corvane::ProcessCompiler
