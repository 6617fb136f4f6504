// The project's example of datatypes and functions: every print statement's value is the one its comment
// states.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

TEST(EvaluatorExamples, PrintStatementsGiveTheValuesTheirCommentsState)
{
    std::string path = std::string(SCRIPTFRONT_EXAMPLES_DIR) + "/datatypes_functions.csp";
    BasicCSPMMonad monad;
    RenamedFile renamed = renameFile(monad, parseFile(path));
    typeCheckFile(monad, renamed);
    evaluateFile(monad, desugarFile(renamed.decls));
    const auto& prints = monad.getSession().evaluator->printStatements;
    ASSERT_FALSE(prints.empty());
    for (const CompiledPrintStatement& p : prints) {
        std::string line(p.span.file->line(p.span.startLine));
        size_t comment = line.find("-- ");
        ASSERT_NE(comment, std::string::npos) << line;
        std::string expected = line.substr(comment + 3);
        std::string value;
        runEvaluation(monad.getSession().evaluator, [&] {
            value = prettyPrint(evaluateExp(monad.getSession().evaluator, p.code)).renderFlat();
        });
        // The comment may go on after the value (", the sequence ..." or ": why").
        bool matches = expected == value || (expected.compare(0, value.size(), value) == 0 &&
                                             (expected[value.size()] == ',' || expected[value.size()] == ':'));
        EXPECT_TRUE(matches) << p.text << " = " << value << ", expected " << expected;
    }
}

} // namespace
