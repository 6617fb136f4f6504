/*
 * Turns a set of template arguments into a complete compression class, so that an alias per
 * compression is enough. The objects have no fields: the kind alone decides equality, and the
 * operator type alone picks the engine factory. The constructor that applies a compression reads
 * its flags to work out those of the resulting machine, and calls create_operator when that
 * machine is built. Two derived classes at the end replace the one method in which they differ
 * from the template.
 */
#pragma once

// Compressions that are nothing but constants: the engine operator, the kind,
// the hash, the printed name, the machine type and three flags.

#include "compressions/compression.h"
#include "compressions/engine_operator_factories.h"

namespace Corvane::ProcessCompiler {

// Each flag has an enum of its own because one unscoped enum does not convert to another: flags
// given in the wrong order fail to compile, where three bools would be accepted silently.
enum SemanticModelDependent : std::uint8_t { NotModelDependent = 0, ModelDependent = 1 };
// A compressed machine is prioritise safe only if both its compression and the inner machine are,
// so one NotPrioritiseSafe here carries on to the machines built on top through compressions.
enum PrioritiseSafe : std::uint8_t { NotPrioritiseSafe = 0, IsPrioritiseSafe = 1 };
// Of the aliases below, only chase and deter are marked as not preserving semantics.
enum SemanticsPreserving : std::uint8_t { NotSemanticsPreserving = 0, IsSemanticsPreserving = 1 };

// Any two compressions of one kind are equal. Shared and immutable.
template <class Op, Compression::Kind kind_, std::uint64_t hash_, char const* name_, MachineType machine_type_,
          SemanticModelDependent model_dependent_, PrioritiseSafe prioritise_safe_,
          SemanticsPreserving semantics_preserving_>
class SimpleCompression : public Compression {
public:
    // Comparing kinds is enough as there are no parameters to compare. A compression with data of
    // its own, such as a set of events, needs its own class.
    bool operator==(Compression const& other) const override { return other.kind() == kind_; }
    // Equal compressions must hash alike, so a kind must not be given two different hash values.
    // The aliases below use a distinct number for each kind.
    std::uint64_t hash_code() const override { return hash_; }
    Kind kind() const override { return kind_; }
    bool supports_semantic_model(SemanticModel) const override { return true; }
    MachineType machine_type() const override { return machine_type_; }
    bool is_prioritise_safe() const override { return prioritise_safe_ == IsPrioritiseSafe; }
    // When true, the machine built with this compression counts as model dependent even if the
    // inner machine is not.
    bool is_semantic_model_dependent() const override { return model_dependent_ == ModelDependent; }
    bool is_semantics_preserving() const override { return semantics_preserving_ == IsSemanticsPreserving; }
    // Only the type Op reaches the factory, so this suits operators that need no arguments beyond
    // the model, machine and root.
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override { return new_operator_factory<Op>(); }

    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << name_; }
    void pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const override
    {
        printer << name_ << "(";
        // An exhausted printer skips the process, which may be large, but the brackets still
        // balance.
        if (!printer.exhausted())
            process->pretty_print(printer);
        printer << ")";
    }
};

// A string literal cannot be a template argument, so the names are arrays. They are inline so that
// each has one address in the whole program; otherwise the same alias would be a different type in
// every source file.
inline constexpr char chase_name[] = "chase";
inline constexpr char deter_name[] = "deter";
inline constexpr char diamond_name[] = "diamond";
inline constexpr char enumerate_name[] = "enumerate";
inline constexpr char lazy_enumerate_name[] = "lazy_enumerate";
inline constexpr char normal_name[] = "normal";
inline constexpr char sbisim_name[] = "sbisim";
inline constexpr char dbisim_name[] = "dbisim";
inline constexpr char wbisim_name[] = "wbisim";
inline constexpr char tau_loop_factor_name[] = "tau_loop_factor";

using ChaseCompression = SimpleCompression<Corvane::Chase, Compression::ChaseKind, 97, chase_name, LazyMachine,
                                           NotModelDependent, IsPrioritiseSafe, NotSemanticsPreserving>;
using DeterminismCompression =
    SimpleCompression<Corvane::Determinism, Compression::DeterminiseKind, 421, deter_name, LowLevelMachine,
                      ModelDependent, NotPrioritiseSafe, NotSemanticsPreserving>;
using DiamondCompression = SimpleCompression<Corvane::Diamond, Compression::DiamondKind, 491, diamond_name,
                                             LowLevelMachine, ModelDependent, NotPrioritiseSafe, IsSemanticsPreserving>;
using EnumerateCompression =
    SimpleCompression<Corvane::Enumerate, Compression::EnumerateKind, 509, enumerate_name, LowLevelMachine,
                      NotModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;
using LazyEnumerateCompression =
    SimpleCompression<Corvane::LazyEnumerate, Compression::LazyEnumerateKind, 613, lazy_enumerate_name, LazyMachine,
                      NotModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;
using NormaliseCompression =
    SimpleCompression<Corvane::Normalise, Compression::NormaliseKind, 739, normal_name, LowLevelMachine, ModelDependent,
                      NotPrioritiseSafe, IsSemanticsPreserving>;
using StrongBisimulateCompression =
    SimpleCompression<Corvane::StrongBisimulate, Compression::StrongBisimulateKind, 919, sbisim_name, LowLevelMachine,
                      NotModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;
using TauLoopFactorCompression =
    SimpleCompression<Corvane::TauLoopFactor, Compression::TauLoopFactorKind, 1109, tau_loop_factor_name,
                      LowLevelMachine, ModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;
using DelayBisimulateCompression =
    SimpleCompression<Corvane::DelayBisimulate, Compression::DelayBisimulateKind, 1123, dbisim_name, LowLevelMachine,
                      ModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;
using WeakBisimulateCompression =
    SimpleCompression<Corvane::WeakBisimulate, Compression::WeakBisimulateKind, 1187, wbisim_name, LowLevelMachine,
                      ModelDependent, IsPrioritiseSafe, IsSemanticsPreserving>;

// Determinisation: supported only in the failures-divergences model.
class Determinism : public DeterminismCompression {
public:
    // The template accepts every model, so callers must use this class and not the
    // DeterminismCompression alias to get the restriction.
    bool supports_semantic_model(SemanticModel model) const override { return model == FD; }
};

// Diamond elimination of the tau-loop factored machine. Everything but its
// operator is the diamond compression's: it prints as "diamond" and equals it.
class TauLoopFactorDiamond_ : public DiamondCompression {
public:
    // The template's version could not pass the argument. Kind and hash 491 are inherited, so a
    // lookup by hash and equality cannot tell this object from a plain DiamondCompression.
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override
    {
        return new_diamond_operator_factory(true);
    }
};

} // namespace Corvane::ProcessCompiler
