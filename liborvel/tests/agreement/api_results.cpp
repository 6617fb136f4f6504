// What liborvel answers for a script, as one JSON document on standard output,
// for comparison with the document `corvane --format json` writes: each
// assertion's result (or error), search figures and counterexamples with their
// behaviours, the print statements' values, and the load error. Events are
// written as the script writes them (INVALID_EVENT as "0"), behaviours'
// machines and states by the names the session gives them.
//
//     api_results [--workers N] script.csp
//
// Built from the public headers alone and linked with liborvel alone.

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvel/assertions/assertion.h"
#include "orvel/assertions/behaviour/explicit_divergence_behaviour.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/loop_behaviour.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/segmented_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/determinism_counterexample.h"
#include "orvel/assertions/counterexample/divergence_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/error.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/library.h"
#include "orvel/option.h"
#include "orvel/session.h"

namespace {

using namespace Orvel;
using namespace Orvel::Assertions;

std::string quoted(std::string const& text)
{
    std::string out = "\"";
    // Unsigned on purpose: where char is signed, bytes from 0x80 up would be negative, count as
    // less than 0x20 and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Turns events, behaviours and counterexamples into JSON fragments for one session. It keeps a
// reference, so the session must outlive it, and its const methods fill a cache without a lock, so
// one writer is for one thread.
class Writer {
public:
    explicit Writer(Session const& session) : session_(session) {}

    // Each event printed once: printing asks the script's language, which takes a while.
    std::string event(LTS::CompiledEvent number) const
    {
        // Has to come before the lookup, because uncompile_event refuses INVALID_EVENT with a
        // PreconditionError.
        if (number == LTS::INVALID_EVENT)
            return quoted("0");
        auto found = printed_.find(number);
        // The cache keeps the text already quoted, so a hit can go straight into the document.
        if (found == printed_.end())
            found = printed_.emplace(number, quoted(session_.uncompile_event(number)->to_string())).first;
        return found->second;
    }

    std::string events(std::vector<LTS::CompiledEvent> const& numbers) const
    {
        std::string out = "[";
        // The separator precedes each element but the first: no events give [], two give ["a",
        // "b"].
        for (std::size_t i = 0; i < numbers.size(); ++i)
            out += (i ? ", " : "") + event(numbers[i]);
        return out + "]";
    }

    std::string behaviour(Behaviour const& behaviour) const
    {
        std::ostringstream out;
        out << "{";
        // A machine without a name gives a null pointer, and the field is then left out
        // altogether.
        if (auto const name = session_.machine_name(behaviour.machine()))
            out << "\"machine_name\": " << quoted(name->to_string()) << ", ";
        // An irrelevant behaviour is written as a trace with error event "0", the same text
        // event() gives for INVALID_EVENT, so readers of the document cannot tell the two apart. A
        // behaviour that matches none of these casts gets no type field but still gets its trace
        // and states.
        if (auto const* trace = dynamic_cast<TraceBehaviour const*>(&behaviour))
            out << "\"type\": \"trace\", \"error_event\": " << event(trace->error_event());
        else if (dynamic_cast<IrrelevantBehaviour const*>(&behaviour))
            out << "\"type\": \"trace\", \"error_event\": \"0\"";
        else if (auto const* acceptance = dynamic_cast<MinAcceptanceBehaviour const*>(&behaviour))
            out << "\"type\": \"min_acceptance\", \"acceptance\": " << events(acceptance->min_acceptance());
        else if (dynamic_cast<ExplicitDivergenceBehaviour const*>(&behaviour))
            out << "\"type\": \"divergence\"";
        else if (auto const* loop = dynamic_cast<LoopBehaviour const*>(&behaviour))
            out << "\"type\": \"loop\", \"loop_start\": " << loop->loop_index();
        else if (auto const* segmented = dynamic_cast<SegmentedBehaviour const*>(&behaviour)) {
            out << "\"type\": \"segmented\", \"prior_sections\": [";
            auto const sections = segmented->prior_sections();
            // Recursive: each section is a full object with its own machine name, type, trace and
            // states. The parameter hides the method of the same name, hence `this->`.
            for (std::size_t i = 0; i < sections.size(); ++i)
                out << (i ? ", " : "") << this->behaviour(*sections[i]);
            out << "], \"last_section\": " << this->behaviour(*segmented->last());
        }
        out << ", \"trace\": " << events(behaviour.trace()) << ", \"states\": [";
        bool first = true;
        for (auto const& node : behaviour.node_path()) {
            out << (first ? "" : ", ");
            first = false;
            // A null entry on the path has to be caught here, since machine_node_name refuses a
            // missing node with a PreconditionError.
            if (node == nullptr) {
                out << "\"<unchanged>\"";
                continue;
            }
            auto const name = session_.machine_node_name(behaviour.machine(), node);
            // An existing state may have no name, which the session answers with null; it is kept
            // distinct from the unchanged state above.
            out << quoted(name ? name->to_string() : "<unnamed>");
        }
        out << "]}";
        return out.str();
    }

    std::string counterexample(Counterexample const& counterexample) const
    {
        std::ostringstream out;
        out << "{\"type\": \"" << type(counterexample) << "\", ";
        // A refinement has two sides to report, a property one. Whatever is not a refinement must
        // be a PropertyCounterexample: the cast below is to a reference and throws std::bad_cast
        // otherwise.
        if (auto const* refinement = dynamic_cast<RefinementCounterexample const*>(&counterexample))
            out << "\"specification_behaviour\": " << behaviour(*refinement->specification_behaviour())
                << ", \"implementation_behaviour\": " << behaviour(*refinement->implementation_behaviour());
        else
            out << "\"implementation_behaviour\": "
                << behaviour(*dynamic_cast<PropertyCounterexample const&>(counterexample).behaviour());
        out << "}";
        return out.str();
    }

private:
    // The words belong to the document and need not follow the class names: a
    // MinAcceptanceCounterexample is a "failure".
    static char const* type(Counterexample const& counterexample)
    {
        if (dynamic_cast<TraceCounterexample const*>(&counterexample))
            return "trace";
        if (dynamic_cast<MinAcceptanceCounterexample const*>(&counterexample))
            return "failure";
        if (dynamic_cast<DeterminismCounterexample const*>(&counterexample))
            return "determinism";
        if (dynamic_cast<RefinementDivergenceCounterexample const*>(&counterexample))
            return "refinement_divergence";
        if (dynamic_cast<DeadlockCounterexample const*>(&counterexample))
            return "deadlock";
        // The fallback, not a test: a new kind of counterexample would be written as a divergence
        // until it gets a case above.
        return "divergence";
    }

    Session const& session_;
    // Mutable so that the const methods can fill it. Event numbers have a meaning within one
    // session, so the cache must not be shared between writers of different sessions.
    mutable std::map<LTS::CompiledEvent, std::string> printed_;
};

std::string assertion_result(Writer const& writer, Assertion& assertion)
{
    std::ostringstream out;
    out << "{\"assertion_string\": " << quoted(assertion.to_string());
    try {
        // On an error the object is closed at once with no result field, because passed() and
        // counterexamples() may refuse to answer for a check that did not complete.
        assertion.execute();
    } catch (Error const& error) {
        out << ", \"errors\": [" << quoted(error.what()) << "]}";
        return out.str();
    }
    out << ", \"errors\": [], \"result\": " << (assertion.passed() ? 1 : 0);
    // The cast gives null when there is no progress or it is of another kind; the two search
    // figures are then left out.
    if (auto const progress = std::dynamic_pointer_cast<BFSRefinementProgress>(assertion.progress()))
        out << ", \"visited_states\": " << progress->state_pairs_count()
            << ", \"visited_transitions\": " << progress->transition_count();
    out << ", \"counterexamples\": [";
    bool first = true;
    for (auto const& counterexample : assertion.counterexamples()) {
        out << (first ? "" : ", ") << writer.counterexample(*counterexample);
        first = false;
    }
    out << "]}";
    return out.str();
}

std::string print_result(Session& session, PrintStatement const& statement)
{
    std::string out = "{\"print_statement\": " + quoted(statement.expression());
    try {
        // The concatenation builds a new string and leaves `out` as it was, so when the evaluation
        // throws, the handler can still continue from the same opening.
        return out +
               ", \"errors\": [], \"result\": " + quoted(session.evaluate_expression(statement.expression()).result()) +
               "}";
    } catch (Error const& error) {
        return out + ", \"errors\": [" + quoted(error.what()) + "]}";
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string workers;
    // The option is recognised only in front of the script: "--workers 4 t.csp" leaves t.csp,
    // whereas "t.csp --workers 4" keeps three arguments and ends in the usage message.
    if (arguments.size() == 3 && arguments[0] == "--workers") {
        workers = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 1) {
        std::cerr << "Usage: api_results [--workers N] SCRIPT" << std::endl;
        return 2;
    }
    Orvel::library_init();
    // Set before the session exists, so the number of workers is in place for the first check.
    if (!workers.empty())
        Option::get_option("refinement.bfs.workers")->set(workers);
    {
        // The inner block makes the session and its assertions go away before library_exit is
        // called below.
        Session session;
        std::cout << "{";
        try {
            // Nothing but the opening brace has been written when this throws, so a failed load
            // gives a document with a single "errors" field and no results.
            session.load_file(arguments[0]);
            Writer const writer(session);
            std::cout << "\"errors\": [], \"results\": [";
            bool first = true;
            for (auto const& assertion : session.assertions()) {
                // Flushed after each assertion, so finished results can be read while a long check
                // is still running.
                std::cout << (first ? "" : ",\n") << assertion_result(writer, *assertion) << std::flush;
                first = false;
            }
            std::cout << "], \"print_statement_results\": [";
            first = true;
            for (PrintStatement const& statement : session.print_statements()) {
                std::cout << (first ? "" : ",\n") << print_result(session, statement);
                first = false;
            }
            std::cout << "]";
        } catch (FileLoadError const& error) {
            std::cout << "\"errors\": [" << quoted(error.what()) << "]";
        }
        std::cout << "}" << std::endl;
    }
    Orvel::library_exit();
    // Failed assertions and load errors also end with 0: the outcome is in the document, and 2 is
    // kept for wrong usage.
    return 0;
}
