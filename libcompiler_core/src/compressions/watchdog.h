#pragma once

// The trace and failure watchdog compressions: the compressed machine performs
// a signal event as soon as the process leaves its trace (respectively
// failure) behaviour on a watched alphabet. They exist only as machines built
// by the engine's watchdog operators; exploring a watchdog's process fails.

#include <string>

#include "compressions/compression.h"
#include "lts/bit_set.h"

namespace Corvane::ProcessCompiler {

// What the two watchdogs share: the watched alphabet and the signal event, by
// which they compare, hash and print. Immutable once made: any thread may use one.
class Watchdog : public Compression {
public:
    BitSet const& alphabet() const { return alphabet_; }
    unsigned int event() const { return event_; }

    bool operator==(Compression const& other) const override;
    // Depends on the event and the alphabet's members alone.
    std::uint64_t hash_code() const override;
    bool supports_semantic_model(SemanticModel) const override { return true; }
    MachineType machine_type() const override { return LowLevelMachine; }
    bool is_prioritise_safe() const override { return false; }
    bool is_semantic_model_dependent() const override { return false; }
    bool is_semantics_preserving() const override { return false; }
    // Throws PreFormattedError: a watchdog is built as a machine only.
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           ProcessPtr const& process) const override;
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const override;

protected:
    Watchdog(BitSet const& alphabet, unsigned int event) : alphabet_(alphabet), event_(event) {}

private:
    // "trace" or "failure".
    virtual char const* watched_behaviour() const = 0;
    virtual std::uint64_t hash_seed() const = 0;
    void print_parameters(SessionPrinter& printer) const;

    BitSet alphabet_;
    unsigned int event_;
};

// Signals when the process performs a watched event the traces of its SPEC process do not allow.
class TraceWatchdog : public Watchdog {
public:
    TraceWatchdog(BitSet const& alphabet, unsigned int event) : Watchdog(alphabet, event) {}

    Kind kind() const override { return TraceWatchdogKind; }
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override;

private:
    char const* watched_behaviour() const override { return "trace"; }
    std::uint64_t hash_seed() const override { return 1321; }
};

// Signals when the process leaves the failures of its SPEC process on the alphabet.
class FailureWatchdog : public Watchdog {
public:
    FailureWatchdog(BitSet const& alphabet, unsigned int event) : Watchdog(alphabet, event) {}

    Kind kind() const override { return FailureWatchdogKind; }
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override;

private:
    char const* watched_behaviour() const override { return "failure"; }
    std::uint64_t hash_seed() const override { return 1579; }
};

} // namespace Corvane::ProcessCompiler
