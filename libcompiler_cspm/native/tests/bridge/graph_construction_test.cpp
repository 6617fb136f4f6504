// The whole-graph construction: the tree and the compiler's table of named processes it builds, the
// counts it reports, names explored once (and not at all when the compiler can reuse a machine), the
// first failure of any worker as the outcome with the root freed, the same result for one and eight
// workers, and cancellation.
#include <chrono>

#include <gmock/gmock.h>

#include "bridge_fixture.h"
#include "native/evaluator_configuration.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/processes/process.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

using ScriptFront::Value;
using ::testing::HasSubstr;

class GraphConstruction : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIns::instance().reset();
        saved_ = evaluatorConfiguration();
    }
    void TearDown() override
    {
        setEvaluatorConfiguration(saved_);
        root_.reset();
        compiler_.reset();
        StandIns::instance().reset();
        EXPECT_EQ(StandIns::instance().processesLive, 0); // nothing leaked
    }
    void load(const std::string& text) { ASSERT_EQ(session_.loadString(text), 0u) << session_.error(); }
    void workers(uint32_t count)
    {
        EvaluatorConfiguration configuration = saved_;
        configuration.workerThreads = count;
        setEvaluatorConfiguration(configuration);
    }

    // Builds the graph of a process handle; the root (held by root_) or null and the error.
    cspm_status construct(cspm_handle process, void* canceller = nullptr)
    {
        void* made = nullptr;
        cspm_status status = cspm_session_thread_recursively_construct_process(
            session_.thread(), nullptr, compiler_.get(), &task_, process, canceller, &made);
        if (status != 0)
            error_ = session_.threadError();
        root_ = std::make_unique<ProcessRef>(made);
        return status;
    }
    cspm_status construct(const std::string& expression)
    {
        cspm_handle process = session_.parseProcess(expression);
        EXPECT_NE(process, nullptr) << session_.error();
        return construct(process);
    }
    // Each registered definition, by name.
    std::map<std::string, std::string> definitions()
    {
        std::map<std::string, std::string> out;
        for (auto& [name, definition] : compiler_->definitions)
            out[StandIns::instance().nameTexts.at(name)] = definition->describe();
        return out;
    }

    BridgeSession session_;
    std::unique_ptr<StandInCompiler> compiler_ = std::make_unique<StandInCompiler>();
    StandInTask task_;
    std::unique_ptr<ProcessRef> root_;
    std::string error_;
    EvaluatorConfiguration saved_;
};

TEST_F(GraphConstruction, ARecursiveNameIsRegisteredOnceAndCounted)
{
    load("channel a\nP = a -> P\n");
    ASSERT_EQ(construct("P"), 0u) << error_;
    EXPECT_EQ((*root_)->describe(), "named P");
    EXPECT_EQ(definitions(), (std::map<std::string, std::string>{{"P", "prefix(a; named P)"}}));
    EXPECT_EQ(task_.last(), (std::pair<uint32_t, uint32_t>{2, 1}));
    EXPECT_EQ(compiler_->overlaps, 0);
}

TEST_F(GraphConstruction, AProcessWithoutOperandsIsOneItem)
{
    load("channel a\n");
    ASSERT_EQ(construct("CHAOS({a})"), 0u) << error_;
    EXPECT_EQ((*root_)->describe(), "chaos({a};)");
    EXPECT_EQ(task_.updates, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
}

TEST_F(GraphConstruction, AChainOfNamesResolvesToItsLastName)
{
    load("channel a\nP = Q\nQ = R\nR = a -> STOP\n");
    ASSERT_EQ(construct("P"), 0u) << error_;
    EXPECT_EQ((*root_)->describe(), "named R");
    EXPECT_EQ(definitions(), (std::map<std::string, std::string>{{"R", "prefix(a; external choice(;))"}}));
}

TEST_F(GraphConstruction, ANameUsedInManyPlacesIsExploredOnce)
{
    load("channel a, b\nS = a -> S\nP = (S ||| S) [] (b -> S)\n");
    workers(4);
    ASSERT_EQ(construct("P"), 0u) << error_; // a second definition of S would fail the call
    EXPECT_EQ(definitions(), (std::map<std::string, std::string>{
                                 {"P", "external choice(; interleave(; named S, named S), prefix(b; named S))"},
                                 {"S", "prefix(a; named S)"}}));
    EXPECT_EQ(task_.last(), (std::pair<uint32_t, uint32_t>{6, 2}));
}

TEST_F(GraphConstruction, ANameWithAReusableMachineIsNotExploredButStandsInTheTree)
{
    load("channel a, b, c\nS = c -> S\nP = a -> S [] b -> STOP\n");
    compiler_->reusable.insert("S");
    ASSERT_EQ(construct("P"), 0u) << error_;
    EXPECT_EQ(definitions(), (std::map<std::string, std::string>{
                                 {"P", "external choice(; prefix(a; named S), prefix(b; external choice(;)))"}}));
    EXPECT_EQ(task_.last(), (std::pair<uint32_t, uint32_t>{5, 1}));
}

TEST_F(GraphConstruction, AnUnsupportedProcessDeepInTheGraphEndsItAndFreesTheRoot)
{
    load("channel a, b, c\nP = a -> b -> c -> P\n");
    Value bad;
    ScriptFront::runEvaluation(sessionCell(session_.handle())->read().cspmSession.evaluator, [&] {
        Value p = session_.value("P").forced();
        bad = ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Interleave,
                                       ScriptFront::ProcessForm::TwoOperand, {p, p});
    });
    Value root = session_.value("a -> b -> c -> STOP");
    ScriptFront::runEvaluation(sessionCell(session_.handle())->read().cspmSession.evaluator, [&] {
        // a -> b -> (bad): replace the innermost prefix's operand.
        const auto& first = root.forced().as<ScriptFront::ProcessValue>();
        const auto& second = first.operands()[0].forced().as<ScriptFront::ProcessValue>();
        Value inner = ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Prefix,
                                               ScriptFront::ProcessForm::OneOperand, {bad}, {second.event()});
        root = ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Prefix, ScriptFront::ProcessForm::OneOperand,
                                        {inner}, {first.event()});
    });
    workers(8);
    EXPECT_EQ(construct(valueHandle(root)), 1u);
    EXPECT_THAT(error_, HasSubstr("Unsupported process P ||| P"));
    EXPECT_EQ(root_->get(), nullptr);
    EXPECT_EQ(task_.last(), (std::pair<uint32_t, uint32_t>{1, 0})); // the first prefix was done
    EXPECT_EQ(StandIns::instance().processesLive, 0); // the root and all below it freed
}

TEST_F(GraphConstruction, AnUnsupportedCompressionInTheScriptEndsIt)
{
    load("channel a, b\nP = a -> Q\nQ = b -> model_compress(P)\n");
    EXPECT_EQ(construct("P"), 1u);
    EXPECT_THAT(error_, HasSubstr("model_compress is not a supported compression."));
    EXPECT_EQ(root_->get(), nullptr);
}

TEST_F(GraphConstruction, AFailingCallbackIsTheOutcomeAndEveryWorkerStops)
{
    load("channel a : {0..99}\nP(n) = a.n -> P((n + 1) % 100)\n");
    workers(8);
    StandIns::instance().setArgumentsToThrowAt = 50;
    EXPECT_EQ(construct("P(0)"), 1u);
    EXPECT_THAT(error_, HasSubstr("set_arguments failed on purpose"));
    EXPECT_EQ(root_->get(), nullptr);
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int manyNames = 10000; // the sanitizers make each conversion many times slower
#else
constexpr int manyNames = 100000;
#endif

// P(n) = a.n -> P((n + 1) % N) for N names.
std::string ringOfNames(int names)
{
    return "N = " + std::to_string(names) + "\nchannel a : {0..N-1}\nP(n) = a.n -> P((n + 1) % N)\n";
}

TEST_F(GraphConstruction, OneAndEightWorkersBuildTheSameTable)
{
    load(ringOfNames(manyNames));
    const std::pair<uint32_t, uint32_t> counts{2 * manyNames, manyNames};
    workers(1);
    ASSERT_EQ(construct("P(0)"), 0u) << error_;
    std::map<std::string, std::string> one = definitions();
    std::string root = (*root_)->describe();
    EXPECT_EQ(task_.last(), counts);

    compiler_ = std::make_unique<StandInCompiler>();
    task_.updates.clear();
    workers(8);
    ASSERT_EQ(construct("P(0)"), 0u) << error_;
    EXPECT_EQ((*root_)->describe(), root);
    EXPECT_EQ(task_.last(), counts);
    EXPECT_EQ(compiler_->overlaps, 0);
    ASSERT_EQ(one.size(), size_t(manyNames));
    EXPECT_TRUE(definitions() == one);
    // Progress came every second while it ran, each count more than the last, and then the total.
    for (size_t i = 1; i + 1 < task_.updates.size(); ++i)
        EXPECT_GT(task_.updates[i].first, task_.updates[i - 1].first);
}

// A wide graph: every name pushes many children, so the backlog that starts further workers builds up.
TEST_F(GraphConstruction, OneAndEightWorkersBuildTheSameTableOfAWideGraph)
{
    load("N = 2000\nchannel a : {0..N-1}\nchannel b\n"
         "Q(i) = a.i -> (b -> Q(i) [] a.((i + 1) % N) -> Q((i + 7) % N))\n"
         "P = ||| i : {0..N-1} @ Q(i)\n");
    workers(1);
    ASSERT_EQ(construct("P"), 0u) << error_;
    std::map<std::string, std::string> one = definitions();
    std::pair<uint32_t, uint32_t> counts = task_.last();
    EXPECT_EQ(counts.second, 2001u);

    compiler_ = std::make_unique<StandInCompiler>();
    task_.updates.clear();
    workers(8);
    ASSERT_EQ(construct("P"), 0u) << error_;
    EXPECT_EQ(task_.last(), counts);
    EXPECT_EQ(compiler_->overlaps, 0);
    EXPECT_TRUE(definitions() == one);
}

TEST_F(GraphConstruction, ACancellerStopsAConstructionOfUnboundedlyManyNames)
{
    load("channel up\nCOUNT(n) = up -> COUNT(n + 1)\n");
    workers(8);
    TestCanceller canceller;
    canceller.firesAtPoll = 2; // one poll interval into the construction
    cspm_handle process = session_.parseProcess("COUNT(0)");
    void* made = nullptr;
    cspm_status status = cspm_session_thread_recursively_construct_process(session_.thread(), nullptr, compiler_.get(),
                                                                           &task_, process, &canceller, &made);
    auto const returned = std::chrono::steady_clock::now();
    ASSERT_TRUE(canceller.fired.load());
    auto elapsed = returned - canceller.firedAt;
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(made, nullptr);
    // The next 100 ms poll of the canceller, then the workers' next checks: about 100 ms on an idle
    // machine. The bound only tells a hang (the construction has no end) from a loaded machine.
    EXPECT_LT(elapsed, std::chrono::seconds(60))
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    EXPECT_GT(compiler_->definitions.size(), 0u);
    // The session goes on.
    EXPECT_EQ(construct("up -> STOP"), 0u) << error_;
}

// A construction that runs for seconds reports its counts every second while it runs, each report more
// than the last, and once more when it stops.
TEST_F(GraphConstruction, ALongConstructionReportsItsCountsEverySecond)
{
    load("channel up\nCOUNT(n) = up -> COUNT(n + 1)\n");
    TestCanceller canceller;
    canceller.firesAtPoll = 26; // 100 ms polls
    cspm_handle process = session_.parseProcess("COUNT(0)");
    void* made = nullptr;
    cspm_session_thread_recursively_construct_process(session_.thread(), nullptr, compiler_.get(), &task_, process,
                                                      &canceller, &made);
    ASSERT_TRUE(canceller.fired.load());
    // Two while it ran (at about 1 and 2 seconds), each more than the one before, and the last one.
    ASSERT_GE(task_.updates.size(), 3u);
    for (size_t i = 1; i < task_.updates.size(); ++i) {
        if (i + 1 < task_.updates.size()) {
            EXPECT_GT(task_.updates[i].first, task_.updates[i - 1].first);
        }
        EXPECT_GE(task_.updates[i].first, task_.updates[i - 1].first);
        EXPECT_GE(task_.updates[i].second, task_.updates[i - 1].second);
        EXPECT_LE(task_.updates[i].second, task_.updates[i].first);
    }
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
