// Eight threads compile different processes of one session at once, each
// with a compiler of its own: a mixed-level root over a
// high-level interleaving of a recursive high-level recursion and a
// compressed leaf. The session's interning, copied events and machine
// registry are shared; every machine must behave as its process explored
// plainly. Run under ThreadSanitizer too.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "csp/sequential_composition_process.h"
#include "lts/high_level_machine.h"
#include "processes/machine_process.h"
#include "processes/named_process.h"
#include "support/fd_reference.h"
#include "support/process_helpers.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// e -> (Y ||| (b -> STOP)) with Y = ((a -> SKIP) ||| (c -> SKIP)) ; Y, Y a name of the thread's own.
bool compiles_as_explored(Session& session, unsigned int thread)
{
    Compiler compiler(session, FD, nullptr, nullptr);
    unsigned int const y = session.compile_proc_name(word_name("Y" + std::to_string(thread)));
    ProcessPtr const skip = prefix(CSP::TICK, CSP::STOP);
    compiler.add_named_process(
        y, new CSP::SequentialCompositionProcess(interleave({prefix(A, skip), prefix(C, skip)}), new NamedProcess(y)));
    unsigned int const e = session.compile_event(word_event("e" + std::to_string(thread)));
    ProcessPtr const root = prefix(e, interleave({new NamedProcess(y), prefix(B, CSP::STOP)}));
    compiler.add_process_to_compile(root);
    compiler.run();
    MachinePtr const machine = compiler.machine_for_process(root);
    // A mixed-level wrapper: the explicit part, and the interleaving handed over to.
    std::vector<MachinePtr> const components = machine->component_machines();
    bool const mixed = components.size() == 2 && components[0]->view_as_tabular_enumerated_machine() != nullptr &&
                       components[1]->view_as_high_level_machine() != nullptr;
    return mixed && fd_equivalent(explore_processes(compiler, new MachineProcess(machine, false, T)), 0,
                                  explore_processes(compiler, root), 0);
}

TEST(ConcurrentCompilation, EightThreadsCompileDifferentProcessesOfOneSessionAtOnce)
{
    OpsTestSession session;
    std::atomic<unsigned int> passed{0};
    std::vector<std::thread> threads;
    for (unsigned int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] { passed += compiles_as_explored(session, thread) ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(passed.load(), 8u);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
