/*
 * Builds a process's high-level machine directly from a term, pairing each leaf's machine with its
 * alphabet by position and compiling the result before wrapping it.
 */
#include "high_level.h"

#include "lts/high_level_machine.h"
#include "processes/machine_process.h"

namespace Corvane::ProcessCompiler::Testing {

ProcessPtr high_level_process(Term const& term, ParallelExecution::JobScheduler& scheduler)
{
    std::vector<BitSet> alphabets;
    std::vector<MachinePtr> machines;
    // Assumes that each argument is a Machine term, since leaf->machine is dereferenced unchecked;
    // both vectors follow argument order.
    for (TermPtr const& leaf : term.arguments) {
        machines.push_back(leaf->machine->machine);
        alphabets.push_back(leaf->machine->machine->alphabet(true));
    }
    std::unique_ptr<Process::Formats> formats = to_process(term)->high_level_formats(alphabets);
    if (!formats)
        return nullptr;
    boost::intrusive_ptr<HighLevelMachine> const machine(new HighLevelMachine(machines, formats, 0));
    machine->compile(nullptr, &scheduler);
    return new MachineProcess(machine, false, T);
}

} // namespace Corvane::ProcessCompiler::Testing
