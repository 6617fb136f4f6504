// The process graph over scripts of CSP processes built in code: what it
// records of a guarded recursion, and the errors of an immediate recursion
// and of a recursion through interleaving.

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "csp/external_choice_process.h"
#include "csp/interleave_process.h"
#include "csp/prefix_process.h"
#include "errors/graphing_errors.h"
#include "graph/process_graph.h"
#include "options/compiler_options.h"
#include "processes/named_process.h"
#include "support/ops_test_session.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Checks what a process graph reports for recursive definitions, and which recursions it refuses
// with an error. The fixture turns words into names, binds definitions to them in a compiler, and
// the graph then explores from a named root. Definitions have to be bound before graphing, and
// graphing has to come before the queries about a name.
FixedArray<ProcessPtr> pair(ProcessPtr const& p, ProcessPtr const& q)
{
    FixedArray<ProcessPtr> arguments(2);
    arguments[0] = p;
    arguments[1] = q;
    return arguments;
}

class CspGraphTest : public ::testing::Test {
protected:
    unsigned int name(std::string const& word) { return session_.compile_proc_name(word_name(word)); }
    // Only refers to the name, so a definition can mention itself or a name that is bound later.
    ProcessPtr named(std::string const& word) { return new NamedProcess(name(word)); }
    void define(std::string const& word, CompilableProcessPtr const& definition)
    {
        compiler_.add_named_process(name(word), definition);
    }
    std::string printed(CompilerError const& error) { return error.to_string(&session_, false); }

    // Declaration order matters: the compiler is built from the session and the graph from the
    // compiler, and destruction runs in reverse.
    OpsTestSession session_;
    Compiler compiler_{session_, FD, nullptr, nullptr};
    ProcessGraph graph_{compiler_};
};

TEST_F(CspGraphTest, AGuardedRecursionIsRecursiveGuardedAndEntirelyLowLevel)
{
    // P = a -> P
    define("P", new PrefixProcess(A, named("P")));
    graph_.graph_process(named("P"));
    EXPECT_TRUE(graph_.is_recursive_name(name("P")));
    EXPECT_EQ(graph_.name_recursion_type(name("P")), Guarded);
    EXPECT_TRUE(graph_.is_entirely_low_level(name("P")));
}

TEST_F(CspGraphTest, AnImmediateRecursionThroughAChoiceIsRefusedWhileTheOptionIsOn)
{
    // P = P [] Q, Q = b -> STOP
    define("P", new ExternalChoiceProcess(pair(named("P"), named("Q"))));
    // An external choice of no arguments serves as STOP.
    define("Q", new PrefixProcess(B, new ExternalChoiceProcess(0u)));
    ASSERT_EQ(Options::set_value("compiler.check_for_immediate_recursions", "off"), "");
    ProcessGraph accepting(compiler_);
    EXPECT_NO_THROW(accepting.graph_process(named("P")));
    // The option is set through static calls, not on one graph, so it must be back on before the
    // second half expects the error.
    Options::reset_value("compiler.check_for_immediate_recursions");
    try {
        graph_.graph_process(named("P"));
        FAIL() << "no error";
    } catch (ImmediateRecursionError const& error) {
        std::string const text = printed(error);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the message's spelling must match exactly.
        EXPECT_EQ(text.rfind("A diallowed immediate recursion was detected. In particular, the process:\n    P\n", 0),
                  0u)
            << text;
        // Counts P only as a whole word: after a space or at the start, and before a colon,
        // newline or the end. The heading checked above supplies one, leaving two for the rest.
        unsigned int names = 0;
        for (std::size_t at = text.find("P"); at != std::string::npos; at = text.find("P", at + 1))
            names += (at == 0 || text[at - 1] == ' ') &&
                             (at + 1 == text.size() || text[at + 1] == '\n' || text[at + 1] == ':') ?
                         1 :
                         0;
        EXPECT_EQ(names, 3u) << text;
    }
}

TEST_F(CspGraphTest, ARecursionThroughInterleavingIsRefused)
{
    // P = a -> (P ||| P)
    define("P", new PrefixProcess(A, new InterleaveProcess(pair(named("P"), named("P")))));
    // The prefix guards the call, yet each a adds a copy: P, then P ||| P, then three interleaved,
    // without bound.
    EXPECT_THROW(graph_.graph_process(named("P")), DisallowedRecursionError);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
