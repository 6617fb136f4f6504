/*
 * Evaluates expressions of a loaded script inside runEvaluation and hands back the process value,
 * its description, or the first error message as text. describeError builds on describe. walk goes
 * breadth first through the process graph below a value and counts the distinct names it calls.
 */
#include "process_fixture.h"

#include <deque>
#include <set>
#include <stdexcept>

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

size_t walk(const Value& root)
{
    std::set<Value, ValueLess> names;
    std::deque<Value> work{root};
    size_t nodes = 0;
    while (!work.empty()) {
        Value v = resolveProcNames(work.front());
        work.pop_front();
        const ProcessValue& p = asProcess(v);
        if (++nodes > 1000000)
            throw std::runtime_error("too many processes");
        // A call to a name met before is not expanded again, which ends the walk on recursive
        // processes; operands that are not calls are expanded each time.
        if (p.isCall() && !names.insert(Value::object(&p.name())).second)
            continue;
        for (const Value& operand : processOperands(v))
            work.push_back(operand);
    }
    return names.size();
}

} // namespace ScriptFront::Testing
