/*
 * Checks the wording and layout of compiler errors when they are printed. The fixture compiles the
 * names P and Q in a session, and the tests build error objects directly, without throwing them,
 * and print them against that session so that name numbers come out as words. Most compare the
 * whole text, so a change to a space, an indent or a line break in a message shows up here.
 */
#include <gtest/gtest.h>

#include "errors/compiler_error.h"
#include "processes/compressed_process.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

// The two names are compiled in the constructor, so their numbers are ready before a test body
// puts them into an error or a process.
class CompilerErrors : public ::testing::Test {
protected:
    CompilerErrors()
    {
        p = session.compile_proc_name(Testing::word_name("P"));
        q = session.compile_proc_name(Testing::word_name("Q"));
    }

    std::string printed(CompilerError const& error) { return error.to_string(&session, false); }

    TestSession session;
    unsigned int p = 0;
    unsigned int q = 0;
};

TEST_F(CompilerErrors, SimpleErrors)
{
    EXPECT_EQ(printed(PreFormattedError("line one\n  line two")), "line one\n  line two");
    EXPECT_EQ(printed(UnsupportedSemanticModelError(RD)), "The semantic model RD is not supported");
    // A value outside the enumeration prints as an empty name, leaving two spaces in the sentence,
    // and does not make the printing fail.
    EXPECT_EQ(printed(UnsupportedSemanticModelError(static_cast<SemanticModel>(9))),
              "The semantic model  is not supported");
}

TEST_F(CompilerErrors, UnsupportedModelForAnAssertionIsLocated)
{
    Testing::WordAssertion const assertion(session, "file.csp:3:1-10", "P [T= Q");
    EXPECT_EQ(printed(UnsupportedSemanticModelForAssertionError(Default, assertion)),
              "file.csp:3:1-10\n    The semantic model Default is not supported for the assertion:\n        P [T= Q\n");
}

TEST_F(CompilerErrors, UnsupportedModelForACompression)
{
    // Zero stands for no process name, so the part about where the compression was used is left
    // out; passing q adds it.
    EXPECT_EQ(printed(UnsupportedSemanticModelForCompressionError(T, Determinise(), 0)),
              "The semantic model T is not supported by the compression function:\n    deter\n");
    EXPECT_EQ(printed(UnsupportedSemanticModelForCompressionError(F, Determinise(), q)),
              "The semantic model F is not supported by the compression function:\n    deter\n"
              "which was used in the process:\n    Q");
}

TEST_F(CompilerErrors, DisallowedRecursionNamesTheFirstFrameOrItsFirstProcess)
{
    ProcessPtr const normal_p = new CompressedProcess(Normalise(), new NamedProcess(p));
    ProcessPtr const sbisim_q = new CompressedProcess(StrongBisimulate(), new NamedProcess(q));
    // A frame is a name number with the processes inside it. The first frame has number 0, so its
    // first process, normal(P), serves as its heading and is not listed again beneath it, while
    // the frame named Q lists all it holds.
    DisallowedRecursionError const unnamed_first({{0, {normal_p, sbisim_q}}, {q, {sbisim_q}}});
    EXPECT_EQ(printed(unnamed_first),
              "An operator that cannot be recursed through was recursed through. In particular, the process:\n"
              "    normal(P)\n"
              "contains a recursion through the process:\n"
              "    sbisim(Q)\n"
              "However, the operator sbisimdoes not allow recursion.\n"
              "Operator Stack:\n"
              "    normal(P):\n"
              "        sbisim(Q)\n"
              "    Q:\n"
              "        sbisim(Q)\n");
    DisallowedRecursionError const named_first({{p, {normal_p}}});
    std::string const opening =
        "An operator that cannot be recursed through was recursed through. In particular, the process:\n    P\n";
    // Here the frame has a name, so P is reported in place of normal(P), which appears under P in
    // the stack. Only these two parts of the text are checked.
    EXPECT_EQ(printed(named_first).substr(0, opening.size()), opening);
    EXPECT_NE(printed(named_first).find("Operator Stack:\n    P:\n        normal(P)\n"), std::string::npos);
}

} // namespace
} // namespace Corvane::ProcessCompiler
