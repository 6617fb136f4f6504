// scriptfront-driver [--print] [--types] [--assertions] FILE...
// Runs each file through every front-end stage built so far. Exit status 0 when every file loads, 1
// otherwise; each error goes to standard error as `file:line:col-col: message`.
//   --assertions  one line per assertion, in its canonical text (an unknown partial order reduction
//                 mode is an error, as when the checker takes the assertions)
//   --print       one line `EXPRESSION = VALUE` per print statement (needs the evaluator)
//   --types       one line `NAME :: TYPE` per top-level definition (needs the type checker)
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/loaded_script.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/syntax/printer.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

struct Flags {
    bool print = false;
    bool types = false;
    bool assertions = false;
};

// False when an assertion names an unknown mode (its error goes to standard error).
bool listAssertions(const Session& session)
{
    bool ok = true;
    for (const CompiledAssertionPtr& assertion : allAssertionsInFile(session)) {
        try {
            checkPartialOrderModes(*assertion);
            std::cout << prettyAssertion(*assertion->source).renderFlat() << "\n";
        } catch (const FrontEndError& error) {
            std::cerr << error.text() << "\n";
            ok = false;
        }
    }
    return ok;
}

void listTypes(const Session& session)
{
    for (const NamedType& definition : topLevelTypes(session))
        std::cout << definition.name << " :: " << typeToString(definition.type) << "\n";
}

// Evaluates each print statement; false when one fails (its error goes to standard error).
bool printStatements(const Session& session)
{
    bool ok = true;
    for (const CompiledPrintStatement& statement : allPrintStatementsInFile(session)) {
        try {
            std::string value;
            Value v = evaluateExp(session.evaluator, statement.code);
            runEvaluation(session.evaluator,
                          [&] { value = locatedAt(statement.span, [&] { return prettyPrint(v).renderFlat(); }); });
            std::cout << statement.text << " = " << value << "\n";
        } catch (const FrontEndError& error) {
            std::cerr << error.text() << "\n";
            ok = false;
        }
    }
    return ok;
}

bool loadFile(const std::string& path, const Flags& flags)
{
    try {
        ParsedScript script = parseFile(path);
        BasicCSPMMonad monad;
        RenamedFile renamed = renameFile(monad, script);
        typeCheckFile(monad, renamed);
        evaluateFile(monad, desugarFile(renamed.decls));
        for (const ErrorMessage& warning : monad.takeWarnings())
            std::cerr << "warning: " << warning.toString() << "\n";
        if (flags.types)
            listTypes(monad.getSession());
        bool ok = true;
        if (flags.assertions)
            ok &= listAssertions(monad.getSession());
        if (flags.print)
            ok &= printStatements(monad.getSession());
        return ok;
    } catch (const FrontEndError& error) {
        std::cerr << error.text() << "\n";
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Flags flags;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print") == 0)
            flags.print = true;
        else if (std::strcmp(argv[i], "--types") == 0)
            flags.types = true;
        else if (std::strcmp(argv[i], "--assertions") == 0)
            flags.assertions = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::cerr << "scriptfront-driver: unknown option " << argv[i] << "\n"
                      << "usage: scriptfront-driver [--print] [--types] [--assertions] FILE...\n";
            return 2;
        } else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::cerr << "usage: scriptfront-driver [--print] [--types] [--assertions] FILE...\n";
        return 2;
    }
    bool ok = true;
    for (const std::string& file : files)
        ok &= loadFile(file, flags);
    return ok ? 0 : 1;
}
