// Scripts whose print statements carry their values in comments: the project's example of datatypes and
// functions, and the fixtures written in the dialect that scripts of other tools use.
#include <gtest/gtest.h>

#include <filesystem>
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

// Loads `path` and checks that every print statement's value is the one its comment states.
void checkPrintStatements(const std::string& path)
{
    SCOPED_TRACE(path);
    BasicCSPMMonad monad;
    try {
        RenamedFile renamed = renameFile(monad, parseFile(path));
        typeCheckFile(monad, renamed);
        evaluateFile(monad, desugarFile(renamed.decls));
    } catch (const FrontEndError& error) {
        FAIL() << error.text();
    }
    const auto& prints = monad.getSession().evaluator->printStatements;
    ASSERT_FALSE(prints.empty());
    for (const CompiledPrintStatement& p : prints) {
        std::string line(p.span.file->line(p.span.startLine));
        size_t comment = line.find("-- ");
        ASSERT_NE(comment, std::string::npos) << line;
        std::string expected = line.substr(comment + 3);
        std::string value;
        try {
            runEvaluation(monad.getSession().evaluator,
                          [&] { value = prettyPrint(evaluateExp(monad.getSession().evaluator, p.code)).renderFlat(); });
        } catch (const FrontEndError& error) {
            ADD_FAILURE() << p.text << ": " << error.text();
            continue;
        }
        // The comment may go on after the value (", the sequence ..." or ": why").
        bool matches = expected == value || (expected.compare(0, value.size(), value) == 0 &&
                                             (expected[value.size()] == ',' || expected[value.size()] == ':'));
        EXPECT_TRUE(matches) << p.text << " = " << value << ", expected " << expected;
    }
}

TEST(EvaluatorExamples, PrintStatementsGiveTheValuesTheirCommentsState)
{
    checkPrintStatements(std::string(SCRIPTFRONT_EXAMPLES_DIR) + "/datatypes_functions.csp");
}

// Channels and constructors passed as arguments, True and False, x:S generators, {| |}, the event set of a
// hiding, a recursive datatype with a tuple field.
TEST(EvaluatorExamples, ScriptsInTheWiderDialectLoadAndGiveTheirValues)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SCRIPTFRONT_EVALUATOR_FIXTURES_DIR))
        if (entry.path().extension() == ".csp") {
            checkPrintStatements(entry.path().string());
            ++count;
        }
    EXPECT_GE(count, 5u);
}

} // namespace
