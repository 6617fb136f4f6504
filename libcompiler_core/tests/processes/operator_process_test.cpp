/*
 * Tests processes made of an operator and an array of arguments: how they are filled, compared,
 * cloned, hashed and printed. Most operators here are SymbolOperator objects, which compare by
 * symbol, so two operators made from the same text are equal. Questions about recursion, events,
 * printing and transitions pass from the process to its operator, and the tests check that the
 * operator's answers come back unchanged. Equality and hash combine the operator with the
 * arguments in order, and the last test computes such a hash from eight threads.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/named_process.h"

namespace Corvane::ProcessCompiler {
namespace {

using PrettyPrinter::Left;
using Testing::applied;
using Testing::atom;
using Testing::symbol_operator;

// Counts how often it is compared.
class ComparedAtom : public Testing::Atom {
public:
    ComparedAtom() : Atom("compared") {}
    // Only the object on the left of a comparison counts it, so a test that does not know which
    // side that will be has to add up the counters of both objects.
    bool operator==(Process const& other) const override
    {
        ++comparisons;
        return Atom::operator==(other);
    }
    bool operator!=(Process const& other) const override
    {
        ++comparisons;
        return Atom::operator!=(other);
    }
    // Mutable because the comparison operators are const. A plain integer is enough as long as one
    // thread does the comparing.
    mutable unsigned int comparisons = 0;
};

TEST(OperatorProcess, FilledLaterEqualsAndHashesLikeMadeWhole)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    std::vector<ProcessPtr> const parts{atom("a"), atom("b"), atom("c")};
    boost::intrusive_ptr<OperatorProcess> const filled = new OperatorProcess(op, 3);
    filled->set_arguments(Testing::arguments(parts));
    ProcessPtr const whole = applied(op, parts);
    EXPECT_TRUE(*filled == *whole);
    EXPECT_FALSE(*filled != *whole);
    EXPECT_EQ(filled->hash_code(), whole->hash_code());

    // Three positions are reserved but the array holds one process, so only position 0 is filled.
    // The other two are then set out of order, which must not affect the result.
    boost::intrusive_ptr<OperatorProcess> const stepwise = new OperatorProcess(op, 3);
    stepwise->set_arguments(Testing::arguments({atom("a")}));
    stepwise->set_argument(2, atom("c"));
    stepwise->set_argument(1, atom("b"));
    EXPECT_TRUE(*stepwise == *whole);

    // Copies the given arguments but puts x at position 1, so a, b, c becomes a, x, c.
    ProcessPtr const replaced = new OperatorProcess(op, Testing::arguments(parts), 1, atom("x"));
    EXPECT_TRUE(*replaced == *applied(op, {atom("a"), atom("x"), atom("c")}));
    EXPECT_TRUE(*new OperatorProcess(op, atom("a"), atom("b")) == *applied(op, {atom("a"), atom("b")}));
    EXPECT_TRUE(*new OperatorProcess(op, atom("a")) == *applied(op, {atom("a")}));
}

TEST(OperatorProcess, EqualityLooksAtOperatorCountAndArguments)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    ProcessPtr const ab = applied(op, {atom("a"), atom("b")});
    EXPECT_FALSE(*ab == *applied(op, {atom("a"), atom("c")}));
    // The first two arguments agree, so only the count of three against two tells these apart.
    EXPECT_FALSE(*ab == *applied(op, {atom("a"), atom("b"), atom("b")}));
    // Precedence, associativity and arguments are the same, which leaves the symbol as the only
    // difference.
    EXPECT_FALSE(*ab == *applied(symbol_operator(" [] ", 5, Left), {atom("a"), atom("b")}));
    EXPECT_FALSE(*ab == *atom("a"));
    // The same arguments in another order make a different process, even for arguments that are
    // themselves equal in pairs.
    EXPECT_TRUE(*ab != *applied(op, {atom("b"), atom("a")}));
}

TEST(OperatorProcess, SameArgumentObjectsAreNotCompared)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    boost::intrusive_ptr<ComparedAtom> const shared = new ComparedAtom;
    ProcessPtr const first = applied(op, {shared, atom("b")});
    ProcessPtr const second = applied(op, {shared, atom("b")});
    EXPECT_TRUE(*first == *second);
    // Both processes hold the same pointer at position 0, so equality is settled there without
    // looking inside. The atoms named b are separate objects and still have to be compared by
    // value.
    EXPECT_EQ(shared->comparisons, 0u);
    boost::intrusive_ptr<ComparedAtom> const equal = new ComparedAtom;
    EXPECT_TRUE(*first == *applied(op, {equal, atom("b")}));
    // Now position 0 holds two equal but distinct objects, so at least one of them must be asked.
    EXPECT_GT(shared->comparisons + equal->comparisons, 0u);
}

TEST(OperatorProcess, ClonesKeepTheOperator)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    ProcessPtr const process = applied(op, {atom("a"), atom("b"), atom("c")});
    auto const shallow = boost::static_pointer_cast<OperatorProcess>(process->clone(false));
    ASSERT_EQ(shallow->argument_count(), 3u);
    // A shallow clone keeps the number of arguments but leaves every position null, ready to be
    // filled by the caller.
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(shallow->argument(i), nullptr);
    // This compares pointers: the clone refers to the same operator object, not to a copy.
    EXPECT_EQ(shallow->process_operator(), op);
    auto const deep = boost::static_pointer_cast<OperatorProcess>(process->clone(true));
    EXPECT_TRUE(*deep == *process);
    EXPECT_EQ(deep->hash_code(), process->hash_code());
    // A deep clone copies the arguments too, so the first argument is a new object although the
    // processes are equal.
    EXPECT_NE(deep->argument(0), static_cast<OperatorProcess const&>(*process).argument(0));
}

TEST(OperatorProcess, HashFollowsTheMixingOrderAndCountsNullArgumentsAsZero)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    ProcessPtr const a = atom("a");
    ProcessPtr const half = new OperatorProcess(op, a, ProcessPtr());
    // Rebuilds the expected hash by hand. The operator is mixed with 199, the count 2 with 193,
    // and then each argument goes into the running value in order. A null argument contributes 0
    // but still takes a mixing step, so an empty position changes the hash. The two results are
    // mixed last.
    std::uint64_t const c = mix_hash(op->hash_code(), 199);
    std::uint64_t e = mix_hash(2, 193);
    e = mix_hash(a->hash_code(), e);
    e = mix_hash(0, e);
    EXPECT_EQ(half->hash_code(), mix_hash(e, c));
}

TEST(OperatorProcess, QuestionsGoToTheOperator)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    auto const process = boost::static_pointer_cast<OperatorProcess>(applied(op, {atom("a", {2, 3}), atom("b", {4})}));
    EXPECT_EQ(process->kind(), 7);
    EXPECT_EQ(process->recursion_type(), Static);
    // SymbolOperator answers differently for arguments 0 and 1, so these lines also show that the
    // argument number is passed on.
    EXPECT_TRUE(process->allows_recursion(0));
    EXPECT_FALSE(process->allows_recursion(1));
    EXPECT_FALSE(process->process_state(1));
    EXPECT_EQ(process->discarded_by(0), Visible);
    EXPECT_EQ(process->turned_on_by(1), Tau);
    EXPECT_TRUE(process->preferred_compilation_level(true));
    EXPECT_FALSE(process->is_commutative());
    EXPECT_EQ(process->high_level_formats({}), nullptr);
    EXPECT_EQ(process->pretty_print_information(), (PrintingInformation{5, Left}));
    // Only the operators are compared here, so a process with no arguments at all still counts as
    // the same operator.
    EXPECT_TRUE(process->pretty_print_is_same_operator(*applied(op, {})));
    EXPECT_FALSE(process->pretty_print_is_same_operator(*atom("a")));
    EXPECT_FALSE(process->pretty_print_is_same_operator(*applied(symbol_operator(" [] ", 5, Left), {})));

    std::ostringstream out;
    {
        // The printer may hold text back until it is flushed or destroyed, so it has to leave this
        // scope before the stream is read.
        SessionPrinter printer(out, nullptr);
        process->pretty_print_operator(printer);
        printer << "|";
        process->pretty_print_operator_description(printer);
    }
    EXPECT_EQ(out.str(), " ; |The  ;  operator.");

    std::vector<unsigned int> events;
    Testing::Atom::TransitionVisitor const all = [&](unsigned int event, ProcessPtr const&) {
        events.push_back(event);
        return true;
    };
    EXPECT_TRUE(process->visit_transitions(Testing::NoNames(), all));
    EXPECT_EQ(events, (std::vector<unsigned int>{2, 3, 4}));
    events.clear();
    // Refusing event 3 ends the visit inside the first argument, and the operator passes the false
    // on, so event 4 of the second argument is not offered.
    EXPECT_FALSE(process->visit_transitions(Testing::NoNames(), [&](unsigned int event, ProcessPtr const&) {
        events.push_back(event);
        return event != 3;
    }));
    EXPECT_EQ(events, (std::vector<unsigned int>{2, 3}));
}

// Eight threads hash one tree whose hashes nobody has computed yet; they all
// get the hash of an identical tree hashed on one thread.
TEST(OperatorProcessConcurrency, EightThreadsHashOneTree)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    // Each level uses the level below twice, so 200 levels need few objects but contain 2^200
    // routes to the leaf. Hashing finishes only because each object keeps its hash once computed.
    auto const tree = [&op] {
        ProcessPtr process = atom("leaf");
        for (unsigned int depth = 0; depth < 200; ++depth)
            process = applied(op, {process, atom(std::to_string(depth)), process});
        return process;
    };
    ProcessPtr const shared = tree();
    std::vector<std::uint64_t> hashes(8);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { hashes[t] = shared->hash_code(); });
    for (std::thread& thread : threads)
        thread.join();
    // The expected value comes from a second, separately built tree after the threads have ended.
    // Hashing the shared tree earlier would have left them nothing to compute.
    std::uint64_t const expected = tree()->hash_code();
    for (std::uint64_t hash : hashes)
        EXPECT_EQ(hash, expected);
}

} // namespace
} // namespace Corvane::ProcessCompiler
