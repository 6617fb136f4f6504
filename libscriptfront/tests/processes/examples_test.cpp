// Every example script loads, lists its assertions and prints its print statements; and every process
// its assertions name evaluates, with every process name it reaches.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>

#include "process_fixture.h"
#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/loaded_script.h"
#include "scriptfront/processes/process.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

// The search does not go into subdirectories and takes only files ending in .csp. The order in
// which a directory iterator yields entries is unspecified, so the sort is what makes runs and
// their failure output comparable.
std::vector<std::string> exampleFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SCRIPTFRONT_EXAMPLES_DIR))
        if (entry.path().extension() == ".csp")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Takes one file through the front end in the order its steps depend on: parse, rename, type
// check, desugar, evaluate. The type checker gets the same renamed object whose declarations are
// desugared afterwards, so the check has to stay before the desugaring.
void load(BasicCSPMMonad& monad, const std::string& path)
{
    monad.run([&](CSPMMonad& m) {
        RenamedFile renamed = renameFile(m, parseFile(path));
        typeCheckFile(m, renamed);
        evaluateFile(m, desugarFile(renamed.decls));
        return 0;
    });
}

TEST(Examples, LoadListAssertionsPrintAndEvaluate)
{
    std::vector<std::string> files = exampleFiles();
    // Without a minimum count, a wrong or empty directory would leave the loop with nothing to do
    // and the test would pass.
    ASSERT_GE(files.size(), 8u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // A new monad for each file keeps the session of one script out of the next.
        BasicCSPMMonad monad;
        try {
            load(monad, file);
            const Session& session = monad.getSession();
            const auto& assertions = allAssertionsInFile(session);
            EXPECT_FALSE(assertions.empty());
            EnvironmentPtr env = session.evaluator;
            for (const CompiledPrintStatement& print : allPrintStatementsInFile(session))
                EXPECT_FALSE(printEvaluated(env, evaluateExp(env, print.code)).empty()) << print.text;
            size_t names = 0;
            for (const CompiledAssertionPtr& assertion : assertions) {
                SCOPED_TRACE(assertionText(*assertion));
                checkPartialOrderModes(*assertion);
                // An assertion may wrap another; its processes, trace and priority sets are then
                // read from the inner one. One level is unwrapped.
                const CompiledAssertion* a = assertion->inner ? assertion->inner.get() : assertion.get();
                runEvaluation(env, [&] {
                    for (const Core* process : {a->specification, a->implementation, a->process})
                        if (process)
                            names += Testing::walk(evaluateExp(env, process));
                    for (const Core* event : a->trace)
                        deepForce(evaluateExp(env, event));
                    // Entries may be null, as may the three process fields above, and are skipped.
                    for (const Core* events : a->tauPriority)
                        if (events)
                            setElements(evaluateExp(env, events), {});
                });
            }
            // The count runs over all assertions of the file, so a single assertion may reach no
            // process name.
            EXPECT_GT(names, 0u);
        } catch (const FrontEndError& e) {
            // Caught inside the loop, so one broken script is reported and the remaining ones are
            // still tried.
            ADD_FAILURE() << e.text();
        }
    }
}

} // namespace
