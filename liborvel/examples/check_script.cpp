// Checks every assertion of a script through liborvel and prints, for each,
// "<assertion>: Passed" or "<assertion>: Failed", with one line per
// counterexample of a failed one (the implementation's trace, and the event it
// then performs or the events it then accepts), and last the value of each
// print statement. Warnings and errors go to standard error.
//
//     check_script [--progress FILE] script.csp
//
// With --progress, the status lines and messages of the checks' tasks go to
// FILE as they come, through a file progress reporter. Exits with 1 when the
// script does not load (or is not given), else 0.

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/assertions/assertion.h"
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/determinism_counterexample.h"
#include "orvel/assertions/counterexample/divergence_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/error.h"
#include "orvel/evaluator/event.h"
#include "orvel/library.h"
#include "orvel/session.h"
#include "orvel/tasks/progress_reporter.h"

namespace {

using namespace Orvel;
using namespace Orvel::Assertions;

// The events separated by ", ", each as the script writes it; steps in which
// the process took no part are left out. Printing an event asks the script's
// language, which takes a while: each event is printed once and remembered.
std::string events(Session const& session, std::vector<LTS::CompiledEvent> const& numbers)
{
    static std::map<LTS::CompiledEvent, std::string> printed;
    std::string text;
    for (LTS::CompiledEvent number : numbers) {
        if (number == LTS::INVALID_EVENT)
            continue;
        if (!text.empty())
            text += ", ";
        auto found = printed.find(number);
        if (found == printed.end())
            found = printed.emplace(number, session.uncompile_event(number)->to_string()).first;
        text += found->second;
    }
    return text;
}

// The kind of counterexample, as its class is named.
std::string kind(Counterexample const& counterexample)
{
    if (dynamic_cast<TraceCounterexample const*>(&counterexample))
        return "Trace";
    if (dynamic_cast<MinAcceptanceCounterexample const*>(&counterexample))
        return "MinAcceptance";
    if (dynamic_cast<DeterminismCounterexample const*>(&counterexample))
        return "Determinism";
    if (dynamic_cast<RefinementDivergenceCounterexample const*>(&counterexample))
        return "RefinementDivergence";
    if (dynamic_cast<DeadlockCounterexample const*>(&counterexample))
        return "Deadlock";
    return "Divergence";
}

std::shared_ptr<Behaviour> implementation_behaviour(Counterexample const& counterexample)
{
    if (auto const* refinement = dynamic_cast<RefinementCounterexample const*>(&counterexample))
        return refinement->implementation_behaviour();
    return dynamic_cast<PropertyCounterexample const&>(counterexample).behaviour();
}

void print_counterexample(Session const& session, Counterexample const& counterexample)
{
    std::cout << "    " << kind(counterexample) << " counterexample: <"
              << events(session, implementation_behaviour(counterexample)->trace()) << ">";
    if (auto const* trace = dynamic_cast<TraceCounterexample const*>(&counterexample))
        std::cout << " then " << events(session, {trace->error_event()});
    if (auto const* acceptance = dynamic_cast<MinAcceptanceCounterexample const*>(&counterexample))
        std::cout << " accepting {" << events(session, acceptance->min_acceptance()) << "}";
    std::cout << "\n";
}

void check(Session const& session, Assertion& assertion)
{
    std::string const text = assertion.to_string();
    try {
        assertion.execute();
    } catch (Error const& error) {
        std::cout << text << ": Error" << std::endl;
        std::cerr << text << ": " << error.what() << std::endl;
        return;
    }
    bool const passed = assertion.passed();
    std::cout << text << ": " << (passed ? "Passed" : "Failed") << "\n";
    // A negated assertion that passed keeps the counterexamples of the assertion it negates.
    if (!passed)
        for (auto const& counterexample : assertion.counterexamples())
            print_counterexample(session, *counterexample);
    std::cout.flush();
}

void print(Session& session, PrintStatement const& statement)
{
    try {
        Evaluator::EvaluatorResult<std::string> const value = session.evaluate_expression(statement.expression());
        for (std::string const& warning : value.warnings())
            std::cerr << warning << "\n";
        std::cout << statement.expression() << " = " << value.result() << "\n";
    } catch (Error const& error) {
        std::cout << statement.expression() << ": Error" << std::endl;
        std::cerr << statement.source_location() << ": " << error.what() << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string progress_file;
    if (arguments.size() == 3 && arguments[0] == "--progress") {
        progress_file = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 1) {
        std::cerr << "Usage: check_script [--progress FILE] SCRIPT" << std::endl;
        return 1;
    }
    Orvel::library_init();
    std::unique_ptr<FileProgressReporter> reporter;
    if (!progress_file.empty()) {
        reporter = std::make_unique<FileProgressReporter>(progress_file);
        reporter->activate();
    }
    int status = 0;
    {
        Session session;
        try {
            for (std::string const& warning : session.load_file(arguments[0]))
                std::cerr << warning << "\n";
        } catch (FileLoadError const& error) {
            std::cerr << error.what() << std::endl;
            status = 1;
        }
        if (status == 0) {
            for (auto const& assertion : session.assertions())
                check(session, *assertion);
            for (PrintStatement const& statement : session.print_statements())
                print(session, statement);
        }
    }
    if (reporter)
        reporter->deactivate();
    Orvel::library_exit();
    return status;
}
