#pragma once

// Events and process names of a script as the compiler sees them. A session
// interns each by value (hash_code and operator==) to a small number; the
// script's session type derives its own events and names from these classes.

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "pretty_printer/session_printer.h"
#include "runtime/atomic_reference_counted.h"

namespace Corvane::ProcessCompiler {

// One event of a script. Shared through intrusive pointers; immutable, so any
// thread may compare, hash or print it. hash_code and operator== run under the
// session's event lock and must not call back into the session.
class Event : public AtomicReferenceCounted, public SessionPrintable {
public:
    // 0 an integer event, 1 a CSPM event.
    virtual std::uint8_t kind() const = 0;
    virtual bool operator==(Event const& other) const = 0;
    virtual bool operator!=(Event const& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
};

// One process name of a script. Shared and immutable like events.
class ProcessName : public AtomicReferenceCounted, public SessionPrintable {
public:
    // 0 a CSPM process name, 1 the name of a compressed process.
    virtual std::uint8_t kind() const = 0;
    virtual bool operator==(ProcessName const& other) const = 0;
    virtual bool operator!=(ProcessName const& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
    // Where the script defines the name ("file:line:col-col"), empty when unknown.
    virtual std::string definition_location() const { return {}; }
};

using EventPtr = boost::intrusive_ptr<Event>;
using ProcessNamePtr = boost::intrusive_ptr<ProcessName>;

} // namespace Corvane::ProcessCompiler
