#pragma once

// A session: one script loaded for checking, with its assertions and print
// statements, and the evaluation of expressions, processes and assertions a
// program types in. Events and machines of a session are numbered and
// compiled by it; the session translates event numbers to events and names
// the machines it compiled.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/evaluator/evaluator_result.h"
#include "orvel/export.h"
#include "orvel/lts/events.h"
#include "orvel/lts/semantic_model.h"

namespace Orvel {

class Canceller;
struct SessionAccess;

namespace Assertions {
class Assertion;
}

namespace Evaluator {
class Event;
class ProcessName;
} // namespace Evaluator

namespace LTS {
class Machine;
class Node;
} // namespace LTS

// One print statement of a loaded script: the expression as the script
// writes it and where the statement stands. A plain value.
class ORVEL_EXPORT PrintStatement {
public:
    PrintStatement() = default;
    PrintStatement(std::string source_location, std::string expression);

    const std::string& expression() const { return expression_; }
    const std::string& source_location() const { return source_location_; }

private:
    std::string expression_;
    std::string source_location_;
};

// Loads exactly one script; what it hands out (assertions, events, names,
// machines) keeps the script alive after the session is gone. A load runs
// alone: other operations, from any thread, wait for it to end.
// Evaluations may run on several threads at once. Needs library_init
// (PreconditionError "library_init must be called first").
class ORVEL_EXPORT Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the file (a script, or an input-file archive) and answers the
    // load's warnings. A script that does not load raises FileLoadError and
    // leaves the session empty, so that another file may be tried; a second
    // load after one succeeded raises PreconditionError.
    std::vector<std::string> load_file(const std::string& file_name);
    // The same for the script `file_name` whose files, it included, are
    // the texts of `files`, by name; nothing is read from disk.
    std::vector<std::string> load_strings_as_file(const std::string& file_name,
                                                  const std::map<std::string, std::string>& files);

    // The script's assertions and print statements, in script order; empty
    // until a load succeeds, then fixed, so a reference stays valid as long as
    // the session.
    const std::vector<std::shared_ptr<Assertions::Assertion>>& assertions() const;
    const std::vector<PrintStatement>& print_statements() const;

    // The value of an expression of the script's language, printed as the
    // language prints it. InputFileError for text that is no expression or
    // does not evaluate; CancelledError when the canceller (may be null)
    // stopped it.
    Evaluator::EvaluatorResult<std::string> evaluate_expression(const std::string& expression,
                                                                Canceller* canceller = nullptr);
    // The process compiled into a machine in the model (Traces, Failures or
    // FailuresDivergences). InputFileError for Default, a model machines are
    // not built in, or a process that does not compile.
    Evaluator::EvaluatorResult<std::shared_ptr<LTS::Machine>> evaluate_process(const std::string& expression,
                                                                               LTS::SemanticModel model,
                                                                               Canceller* canceller = nullptr);
    // A new assertion over the loaded script, written as after "assert "; it
    // is not added to assertions(). InputFileError for text that is no
    // assertion.
    Evaluator::EvaluatorResult<std::shared_ptr<Assertions::Assertion>> parse_assertion(const std::string& assertion);

    // The number of an event of this session.
    LTS::CompiledEvent compile_event(const std::shared_ptr<Evaluator::Event>& event);
    // The event of a number this session gave; INVALID_EVENT and unknown
    // numbers raise PreconditionError.
    std::shared_ptr<Evaluator::Event> uncompile_event(LTS::CompiledEvent event) const;
    std::vector<std::shared_ptr<Evaluator::Event>> uncompile_events(
        const std::vector<LTS::CompiledEvent>& events) const;

    // The name of the process a machine of this session was compiled from,
    // or of the process one of its nodes stands for; empty when there is none.
    std::shared_ptr<Evaluator::ProcessName> machine_name(const std::shared_ptr<LTS::Machine>& machine) const;
    std::shared_ptr<Evaluator::ProcessName> machine_node_name(const std::shared_ptr<LTS::Machine>& machine,
                                                              const std::shared_ptr<LTS::Node>& node) const;

private:
    friend struct SessionAccess;
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace Orvel
