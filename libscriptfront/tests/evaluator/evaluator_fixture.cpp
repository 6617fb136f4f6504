/*
 * Takes text through the front end's stages in their required order: parse, rename, type-check,
 * desugar, evaluate. Each stage works on the result of the one before. Loading defines names in
 * the one session that later expressions are resolved and evaluated in.
 */
#include "evaluator_fixture.h"

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

namespace ScriptFront::Testing {

Script::Script(const std::string& text, EvaluatorOptions options) : monad_(newCSPMSession(options))
{
    load(text);
}

void Script::load(const std::string& text)
{
    monad_.run([&](CSPMMonad& m) {
        ParsedScript parsed = parseStringAsFile(text);
        RenamedFile renamed = renameFile(m, parsed);
        typeCheckFile(m, renamed);
        evaluateFile(m, desugarFile(renamed.decls));
        return 0;
    });
}

Value Script::value(const std::string& expression)
{
    ExprPtr parsed = parseExpression(expression);
    ExprPtr renamed = renameExpression(monad_, parsed);
    // Called only for its check: the type is dropped, but an ill-typed expression throws here,
    // before desugaring.
    typeOfExp(monad_, renamed);
    return evaluateExp(monad_, desugarExpression(monad_, *renamed));
}

std::string Script::print(const std::string& expression, const CancellationFlag* cancellation)
{
    return printEvaluated(environment(), value(expression), cancellation);
}

std::string Script::error(const std::string& expression)
{
    try {
        print(expression);
        return "";
    } catch (const FrontEndError& e) {
        return e.text();
    }
}

} // namespace ScriptFront::Testing
