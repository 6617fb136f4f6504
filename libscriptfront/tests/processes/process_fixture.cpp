#include "process_fixture.h"

namespace ScriptFront::Testing {

Value processOf(Script& script, const std::string& expression)
{
    Value result;
    runEvaluation(script.environment(), [&] {
        result = script.value(expression).forced();
        asProcess(result);
    });
    return result;
}

std::string describe(Script& script, const std::string& expression)
{
    std::string text;
    runEvaluation(script.environment(), [&] { text = describeProcess(script.value(expression)); });
    return text;
}

std::string describeError(Script& script, const std::string& expression)
{
    try {
        describe(script, expression);
    } catch (const FrontEndError& e) {
        if (e.messages().empty())
            return e.text();
        const ErrorMessage& m = e.messages().front();
        return (m.span ? m.span->toString() + ": " : std::string()) + m.text;
    }
    return "";
}

} // namespace ScriptFront::Testing
