// The finalising constructor: it compiles the high-level machine of the
// constructor it depends on, on the job scheduler its job runs on, and
// registers nothing.

#include <gtest/gtest.h>

#include "constructors/finalising_machine_constructor.h"
#include "lts/high_level_machine.h"
#include "options/compiler_options.h"
#include "processes/high_level_transitions.h"
#include "runtime/cancellation.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// Builds an uncompiled high-level machine over one chain machine; registers nothing itself.
class HighLevelStandIn : public MachineConstructor {
public:
    // The empty dependency list means that the scheduler has nothing to run before this job.
    HighLevelStandIn(Compiler const& compiler, unsigned int id)
        : MachineConstructor(compiler, id, leaf("H"), false, true, std::vector<MachineConstructorPtr>{})
    {}
    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << "H"; }

protected:
    MachinePtr internal_construct(Task*) override
    {
        // A single format over a single component. The machine is returned without being compiled,
        // which is the work left for the finalising constructor to do.
        auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(1);
        make_identity_format(*formats, 0, BitSet{2, 3}, 0);
        return new HighLevelMachine({chain_machine()}, formats, 0);
    }
    // Empty so that the later check for an unregistered machine says something about the
    // finalising constructor: a registration made here would make that check fail.
    void register_machine(MachinePtr const&) override {}
};

TEST(FinalisingConstructor, CompilesTheInnerMachineOnItsSchedulerAndRegistersNothing)
{
    CompilerFixture fixture;
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    MachineConstructorPtr const inner = new HighLevelStandIn(fixture.compiler(), 2);
    MachineConstructorPtr const finalising =
        StandardMachineConstructorFactory::instance().new_finalising_constructor(fixture.compiler(), 3, inner);
    // Both jobs are queued, but the test waits only for the second, which cannot finish without
    // the machine of the first.
    scheduler.add_job(inner);
    scheduler.add_job(finalising);
    finalising->wait_for_completion();
    MachinePtr const machine = finalising->constructed_machine();
    // The same pointer comes back: the inner machine is compiled in place, and whoever holds the
    // inner constructor sees the compiled machine too.
    EXPECT_EQ(machine, inner->constructed_machine());
    EXPECT_TRUE(machine->view_as_high_level_machine()->compiled());
    EXPECT_EQ(finalising->scheduler(), &scheduler);
    EXPECT_FALSE(fixture.session().machine_is_registered(machine));
}

TEST(FinalisingConstructor, ChecksTheCompilersCanceller)
{
    TestSession session;
    Canceller canceller;
    Compiler compiler(session, FD, nullptr, &canceller);
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    MachineConstructorPtr const inner = new HighLevelStandIn(compiler, 0);
    MachineConstructorPtr const finalising =
        StandardMachineConstructorFactory::instance().new_finalising_constructor(compiler, 1, inner);
    scheduler.add_job(inner);
    // Waiting here confines the cancellation to the finalising job. Without it the inner job could
    // be the one cancelled, and the test would no longer show that the finalising constructor
    // checks the canceller.
    inner->wait_for_completion();
    canceller.cancel();
    scheduler.add_job(finalising);
    EXPECT_THROW(finalising->wait_for_completion(), CancelledException);
    // The inner machine exists by now, yet the cancelled constructor must not offer it as its own
    // result.
    EXPECT_FALSE(finalising->constructed_machine());
}

TEST(FinalisingConstructor, PrintsTheMachineItFinalises)
{
    // Neither constructor is executed: the text needs only the two ids, 3 for the constructor
    // itself and 2 for the one it depends on.
    CompilerFixture fixture;
    MachineConstructorPtr const inner = new HighLevelStandIn(fixture.compiler(), 2);
    MachineConstructorPtr const finalising =
        StandardMachineConstructorFactory::instance().new_finalising_constructor(fixture.compiler(), 3, inner);
    EXPECT_EQ(fixture.printed(*finalising), "Finalising Machine 3:\n    Machine To Finalise: 2\n");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
