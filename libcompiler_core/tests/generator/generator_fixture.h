#pragma once

// What the strategy generator's tests share: a compiler whose factory makes
// stand-ins for the high-level constructors, a scheduler without workers (so
// nothing scheduled runs), a graph and a generator, and words that tell the
// kind of constructor that was made.

#include <string>

#include "constructors/compressed_machine_constructor.h"
#include "constructors/finalising_machine_constructor.h"
#include "constructors/pre_existing_machine_constructor.h"
#include "generator/strategy_generator.h"
#include "graph/process_graph.h"
#include "lts/mutable_enumerated_machine.h"
#include "processes/machine_process.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {

// What a constructor builds, finalising constructors showing what they finalise.
inline std::string kind_of(MachineConstructor const& constructor)
{
    if (auto const* stand_in = dynamic_cast<StandInConstructor const*>(&constructor))
        return stand_in->label();
    if (dynamic_cast<FinalisingMachineConstructor const*>(&constructor) != nullptr)
        return "finalising(" + kind_of(*constructor.constructor_dependencies().front()) + ")";
    if (dynamic_cast<LowLevelMachineConstructor const*>(&constructor) != nullptr)
        return "low-level";
    if (dynamic_cast<CompressedMachineConstructor const*>(&constructor) != nullptr)
        return "compressed";
    if (dynamic_cast<PreExistingMachineConstructor const*>(&constructor) != nullptr)
        return "pre-existing";
    return "unknown";
}

// A compiler whose factory makes stand-ins for the high-level constructors, a
// scheduler without workers (nothing runs), a graph and a generator.
class GeneratorTest : public CompilerFixture {
public:
    GeneratorTest() { compiler().set_constructor_factory(factory_); }

    // Graphs the process, then generates its constructor.
    MachineConstructorPtr generate(ProcessPtr const& process)
    {
        graph_.graph_process(process);
        return generator_.generate_constructor(process);
    }
    StrategyGenerator& generator() { return generator_; }

    // Processes with words of their own, so that no two are equal by accident.
    TestProcessPtr x() { return leaf(word("x")); }
    TestProcessPtr high() { return leaf(word("H"), {}, true, true); }
    TestProcessPtr prefix(ProcessPtr const& p) { return op(word("a ->"), prefix_shape(), {p}); }
    TestProcessPtr choice(ProcessPtr const& p, ProcessPtr const& q) { return op(word("[]"), choice_shape(), {p, q}); }
    TestProcessPtr parallel(ProcessPtr const& p, ProcessPtr const& q)
    {
        return op(word("||"), parallel_shape(2), {p, q});
    }
    TestProcessPtr sequence(ProcessPtr const& p, ProcessPtr const& q)
    {
        return op(word(";"), sequence_shape(), {p, q});
    }
    // A prefix over a parallel composition: mixed level.
    TestProcessPtr mixed() { return prefix(parallel(x(), x())); }

private:
    std::string word(std::string const& base) { return base + std::to_string(words_++); }

    StandInFactory factory_;
    unsigned int words_ = 0;
    ParallelExecution::JobScheduler scheduler_{0, nullptr};
    ProcessGraph graph_{compiler()};
    StrategyGenerator generator_{compiler(), graph_, scheduler_};
};

// An explicit machine too big to be copied into an enclosing one: a chain of 100 transitions.
inline MachinePtr big_machine()
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int i = 0; i <= 100; ++i)
        machine->create_node();
    for (unsigned int i = 0; i < 100; ++i)
        machine->add_transition(i, 2, i + 1);
    machine->finalise();
    return machine;
}

} // namespace Corvane::ProcessCompiler::Testing
