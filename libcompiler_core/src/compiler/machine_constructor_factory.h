#pragma once

// The family of machine constructors a compilation uses. Every machine the
// session registers records the kind of the factory that built it, so that
// machines of different factories are never taken for one another. The
// strategy generator makes every constructor of a compilation through the
// compiler's factory; the standard factory is in
// constructors/standard_machine_constructor_factory.h.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "compiler/semantic_model.h"
#include "lts/machine.h"

namespace Corvane::ProcessCompiler {

class Compiler;
class Compression;
class MachineConstructor;
class Process;

using MachineConstructorPtr = boost::intrusive_ptr<MachineConstructor>;

// Hashes a process structurally, for tables keyed by process.
struct ProcessHash {
    std::size_t operator()(boost::intrusive_ptr<Process> const& process) const;
};
// Compares processes structurally; an identical object matches at once.
struct ProcessEqual {
    bool operator()(boost::intrusive_ptr<Process> const& a, boost::intrusive_ptr<Process> const& b) const;
};

// The leaf machines of a mixed-level or recursive high-level machine: which
// constructor builds the machine of each leaf process.
using LeafTable = std::unordered_map<boost::intrusive_ptr<Process>, MachineConstructorPtr, ProcessHash, ProcessEqual>;

// Makes the machine constructors of one compilation. Factories are process-wide
// singletons, shared read-only by every thread; the constructors they make are
// new and belong to the caller.
class MachineConstructorFactory {
public:
    // 0 is the standard factory.
    using Kind = std::uint8_t;
    enum : Kind { Standard = 0 };

    virtual ~MachineConstructorFactory() = default;
    virtual Kind kind() const = 0;

    // The compression of the machine that inner builds.
    virtual MachineConstructorPtr new_compressed_constructor(Compiler const& compiler, unsigned int id,
                                                             boost::intrusive_ptr<Compression> const& compression,
                                                             SemanticModel model, MachineConstructorPtr const& inner,
                                                             bool node_relation) const = 0;
    // Compiles the high-level machine that inner builds.
    virtual MachineConstructorPtr new_finalising_constructor(Compiler const& compiler, unsigned int id,
                                                             MachineConstructorPtr const& inner) const = 0;
    // The process's operator over the machines of the components, one per argument.
    virtual MachineConstructorPtr new_high_level_constructor(
        Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
        std::vector<MachineConstructorPtr> const& components) const = 0;
    // An explicit machine whose states are the processes reached.
    virtual MachineConstructorPtr new_low_level_constructor(Compiler const& compiler, unsigned int id,
                                                            boost::intrusive_ptr<Process> const& process) const = 0;
    // Takes the leaf table over and leaves the argument empty.
    virtual MachineConstructorPtr new_mixed_level_constructor(Compiler const& compiler, unsigned int id,
                                                              boost::intrusive_ptr<Process> const& process,
                                                              std::unique_ptr<LeafTable>& leaves) const = 0;
    // A machine that exists already.
    virtual MachineConstructorPtr new_pre_existing_machine_constructor(Compiler const& compiler, unsigned int id,
                                                                       boost::intrusive_ptr<Process> const& process,
                                                                       MachinePtr const& machine) const = 0;
    // Takes the leaf table over and leaves the argument empty.
    virtual MachineConstructorPtr new_recursive_high_level_constructor(Compiler const& compiler, unsigned int id,
                                                                       boost::intrusive_ptr<Process> const& process,
                                                                       std::unique_ptr<LeafTable>& leaves) const = 0;
};

} // namespace Corvane::ProcessCompiler
