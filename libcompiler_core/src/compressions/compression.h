#pragma once

// A compression: a function a script applies to a process so that its machine
// is smaller, differently shaped or watched. The compiler's compression says
// what it needs and guarantees, how its process explores before a machine
// exists, and which engine operator builds its machine. Shared values compared
// by kind and parameters.

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "compiler/machine_type.h"
#include "compiler/semantic_model.h"
#include "lts/operators/operator.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers and immutable: any thread may use one.
class Compression : public AtomicReferenceCounted, public SessionPrintable {
public:
    enum Kind : std::uint8_t {
        ChaseKind = 0,
        DeterminiseKind = 1,
        DiamondKind = 2,
        EnumerateKind = 3,
        LazyEnumerateKind = 4,
        NormaliseKind = 5,
        PrioritiseKind = 6,
        StrongBisimulateKind = 7,
        TauLoopFactorKind = 8,
        DelayBisimulateKind = 9,
        WeakBisimulateKind = 10,
        TraceWatchdogKind = 11,
        FailureWatchdogKind = 12,
    };

    virtual bool operator==(Compression const& other) const = 0;
    virtual bool operator!=(Compression const& other) const { return !(*this == other); }
    virtual std::uint64_t hash_code() const = 0;
    virtual Kind kind() const = 0;
    virtual bool supports_semantic_model(SemanticModel model) const = 0;
    virtual MachineType machine_type() const = 0;
    // Whether the compressed machine may be used under prioritise.
    virtual bool is_prioritise_safe() const = 0;
    virtual bool is_semantic_model_dependent() const = 0;
    virtual bool is_semantics_preserving() const = 0;
    // A new factory of the engine operator that compresses a machine.
    virtual std::unique_ptr<Corvane::Operator::Factory> create_operator() const = 0;
    // The transitions of the process compressed: by default the process's own,
    // each leading to the compression of the successor.
    virtual bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                   ProcessPtr const& process) const;
    virtual void pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const = 0;
};

using CompressionPtr = boost::intrusive_ptr<Compression>;

// The process-wide shared compressions, made on the first call (also when
// several threads make it at once) and kept until exit.
CompressionPtr const& Chase();
CompressionPtr const& Determinise();
CompressionPtr const& DelayBisimulate();
CompressionPtr const& Diamond();
CompressionPtr const& Enumerate();
CompressionPtr const& LazyEnumerate();
CompressionPtr const& Normalise();
CompressionPtr const& StrongBisimulate();
CompressionPtr const& TauLoopFactor();
CompressionPtr const& WeakBisimulate();
// Diamond elimination after tau-loop factoring; equal to Diamond() and printed alike.
CompressionPtr const& TauLoopFactorDiamond();

} // namespace Corvane::ProcessCompiler
