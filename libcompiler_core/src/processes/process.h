#pragma once

// The process model the compiler works on: a process offers transitions (an
// event and the process it becomes) and, when it is an operator over argument
// processes, tells the compiler how it may be built and recursed through.
// Processes compare and hash structurally. This file holds the abstract classes
// and the small enumerations processes report; the concrete processes are in
// their own files beside it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/fixed_array.h"
#include "lts/high_level_machine.h"
#include "pretty_printer/session_printer.h"
#include "processes/hash_cache.h"
#include "runtime/atomic_reference_counted.h"

namespace Corvane::ProcessCompiler {

class Process;
using ProcessPtr = boost::intrusive_ptr<Process>;

// How a recursion through an operator may be compiled. NoRecursion is the
// compiler's mark for a name that is not recursive; no operator returns it.
enum RecursionType : std::uint8_t { NoRecursion = 0, Discarding = 1, Guarded = 2, Static = 3 };

// A set of kinds of event.
enum EventType : std::uint8_t { NoEvents = 0, Visible = 1, Tau = 2, Any = 3 };

// The kind of every concrete process class; no class has 2, 3, 6 or 9.
enum ProcessKind : std::uint8_t {
    NamedProcessKind = 0,
    LazyProcessKind = 1,
    MachineProcessKind = 4,
    LazyBufferProcessKind = 5,
    OperatorProcessKind = 7,
    CompressedProcessKind = 8,
    ExternalChoiceProcessKind = 10,
    InternalChoiceProcessKind = 11,
    InterruptProcessKind = 12,
    InterleaveProcessKind = 13,
    PrefixProcessKind = 14,
    SequentialCompositionProcessKind = 15,
    SlidingChoiceProcessKind = 16,
    ChaosProcessKind = 17,
    RunProcessKind = 18,
    EventSetPrefixProcessKind = 19,
};

// The type of a path through two operators: Discarding beats Static beats Guarded.
RecursionType combine_recursion_types(RecursionType const& a, RecursionType const& b);
// The intersection of two sets of kinds of event.
EventType combine_event_types(EventType a, EventType b);

// Precedence (0 atomic; smaller binds more tightly) and associativity of a process's operator.
using PrintingInformation = std::pair<std::uint32_t, PrettyPrinter::Associativity>;

// Where named processes are looked up while processes are explored.
class NamedProcessSource {
public:
    virtual ~NamedProcessSource() = default;
    // The process bound to the process-name id, or null when the source does not know it.
    virtual ProcessPtr process_for_name(unsigned int name) const = 0;
};

// One process of a tree. Shared through intrusive pointers; a complete tree is
// never changed again apart from hash caches and recursion marks, so any thread
// may explore, compare or print it.
class Process : public AtomicReferenceCounted, public SessionPrintable, public HashCached {
public:
    // Called with each transition until it returns false.
    using TransitionVisitor = std::function<bool(unsigned int event, ProcessPtr const& successor)>;
    // Called with each transition expressed over the arguments: the events of
    // the arguments that start on (empty when none takes part), the resulting
    // event, the process after it, and whether that process starts afresh.
    using HighLevelTransitionVisitor = std::function<void(std::vector<unsigned int> const& component_events,
                                                          unsigned int event, ProcessPtr const& successor, bool reset)>;
    using Formats = std::deque<HighLevelMachine::UnCompiledFormat>;

    // A new process of the same class; deep copies the arguments too, shallow leaves them null.
    virtual ProcessPtr clone(bool deep) const = 0;
    virtual bool needs_memoisation() const { return true; }
    // False when the visitor stopped the visit.
    virtual bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const = 0;
    // For recursive high-level compilation; alphabets holds one set per
    // argument. Classes that cannot be compiled so stop the program.
    virtual void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                              HighLevelTransitionVisitor const& visitor) const;
    // Null when the process has no high-level form.
    virtual std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const = 0;
    virtual bool operator==(Process const& other) const = 0;
    virtual bool operator!=(Process const& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
    // 0 named, 1 lazy, 4 machine, 5 lazy buffer, 7 operator, 8 compressed, 10 upwards the CSP processes.
    virtual std::uint8_t kind() const = 0;
    virtual void pretty_print_operator(SessionPrinter& printer) const = 0;
    virtual void pretty_print_operator_description(SessionPrinter& printer) const = 0;
    virtual PrintingInformation pretty_print_information() const = 0;
    virtual bool pretty_print_is_same_operator(Process const& other) const = 0;
};

// A process the compiler can build a machine for: the kinds 3 to 99.
class CompilableProcess : public Process {
public:
    virtual RecursionType recursion_type() const = 0;
    virtual bool allows_recursion(unsigned int argument) const = 0;
    // True when the argument is switched on when the operator starts.
    virtual bool process_state(unsigned int argument) const = 0;
    virtual EventType discarded_by(unsigned int argument) const = 0;
    virtual EventType turned_on_by(unsigned int argument) const = 0;
    // True when the process prefers to become a high-level machine.
    virtual bool preferred_compilation_level(bool some_argument_is_not_low_level) const = 0;
    virtual bool is_commutative() const = 0;
    virtual unsigned int argument_count() const = 0;
    virtual ProcessPtr const& argument(unsigned int i) const = 0;
    virtual void set_arguments(FixedArray<ProcessPtr> const& arguments) = 0;

    bool is_recursive() const { return recursive_; }
    void mark_as_recursive() { recursive_ = true; }

private:
    bool recursive_ = false;
};

using CompilableProcessPtr = boost::intrusive_ptr<CompilableProcess>;

} // namespace Corvane::ProcessCompiler
