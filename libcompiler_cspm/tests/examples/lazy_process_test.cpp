// The lazy road over the real bridge: a lazily evaluated process expands one operator at a time, a call
// expands to the session's named process with its body bound in the context, and a clone outlives the
// process it was cloned from; and the strict road over the same session.
#include <gtest/gtest.h>

#include "lts/machine.h"
#include "lts/node.h"

#include "compiler/semantic_model.h"
#include "cspm/csp_session.h"
#include "cspm/lazy_csp_process.h"
#include "csp/external_choice_process.h"
#include "expressions/process_expression.h"
#include "processes/named_process.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

class LazyRoad : public ::testing::Test {
protected:
    void SetUp() override { session_.load_string_as_file("lazy.csp", "channel a, b\nP = a -> P\nQ = P\n"); }

    ProcessExpression::LazyResult lazily(std::string const& expression)
    {
        auto [parsed, warnings] = session_.parse_process(expression);
        return parsed->evaluate_to_process_lazily(session_, nullptr);
    }

    CSPSession session_;
};

TEST_F(LazyRoad, AnExternalChoiceExpandsOverTwoLazyProcesses)
{
    auto [context, process] = lazily("a -> STOP [] b -> P");
    ASSERT_NE(dynamic_cast<LazyCSPProcess*>(process.get()), nullptr);
    auto const* choice =
        dynamic_cast<ExternalChoiceProcess const*>(static_cast<LazyProcess&>(*process).inner_process().get());
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->arguments().size(), 2u);
    for (ProcessPtr const& argument : choice->arguments())
        EXPECT_NE(dynamic_cast<LazyCSPProcess const*>(argument.get()), nullptr);
}

TEST_F(LazyRoad, ACallExpandsToTheSessionsNamedProcessAndBindsItsBody)
{
    auto [context, process] = lazily("Q"); // Q stands for P
    ProcessPtr const& inner = static_cast<LazyProcess&>(*process).inner_process();
    auto const* named = dynamic_cast<NamedProcess const*>(inner.get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(inner, session_.named_process_for_proc_name(named->name()));
    ProcessPtr body = context->process_for_name(named->name());
    ASSERT_NE(body, nullptr);
    // A second call of the same name keeps the first binding.
    auto [other, again] = lazily("P");
    EXPECT_EQ(static_cast<LazyProcess&>(*again).inner_process(), inner);
}

TEST_F(LazyRoad, ACloneOutlivesTheOriginal)
{
    auto [context, process] = lazily("a -> P");
    ProcessPtr clone = process->clone(false);
    std::uint64_t hash = process->hash_code();
    process.reset();
    EXPECT_EQ(clone->hash_code(), hash);
}

TEST_F(LazyRoad, StrictEvaluationOfARecursiveNameGivesOneStateAndOneTransition)
{
    auto [parsed, warnings] = session_.parse_process("P");
    MachinePtr machine = parsed->evaluate_to_machine(session_, SemanticModel::T, nullptr);
    ASSERT_NE(machine, nullptr);
    std::unique_ptr<Node> root = machine->root_node();
    BitSet initials = machine->initials(*root);
    ASSERT_EQ(initials.smallest_member(), initials.largest_member()); // one event: a
    std::vector<std::unique_ptr<Node>> afters = machine->afters(*root, initials.smallest_member());
    ASSERT_EQ(afters.size(), 1u);
    EXPECT_TRUE(*afters[0] == *root);
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
