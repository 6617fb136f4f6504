#pragma once
// A set of CSPM events as the session gives it back for a set of event ids; it prints through one
// call of the bridge's event-set printer, in the script's notation.
#include "processes/event_set.h"

namespace Corvane::ProcessCompiler::CSP {

// One owner; holds a reference to each entry, which must all be CSPEvents. Printing is read-only.
class CSPEventSet : public EventSet {
public:
    // `count` empty entries for the maker to fill.
    explicit CSPEventSet(unsigned int count) : EventSet(count) {}

    // Always in full; the printer's state must be the CSPSession that made the events.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
};

} // namespace Corvane::ProcessCompiler::CSP
