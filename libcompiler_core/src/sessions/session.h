#pragma once

// One loaded script as every front end sees it: its files, assertions and print
// statements, the numbering of its events and process names, the machines
// compiled from it, and the script language's own services. An abstract
// interface without data: CompilableSession implements what does not depend on
// the script language, and each language's session type the rest.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "compiler/machine_constructor_factory.h"
#include "compiler/machine_type.h"
#include "compiler/semantic_model.h"
#include "lts/bit_set.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "lts/operators/operator.h"

namespace Corvane::ProcessCompiler {

class Assertion;
class CompilableProcess;
class Compression;
class Event;
class EventSet;
class Expression;
class NamedProcess;
class Process;
class ProcessExpression;
class ProcessName;

// Owned by whoever made it (alone, or shared among a front end's holders) and
// destroyed through the virtual destructor. Every operation is safe to call
// from several threads at once.
class Session {
public:
    // One print statement of the script.
    struct PrintStatement {
        std::string location;
        std::string expression;
    };

    // The result of one statement a user typed.
    struct InteractiveStatementResult {
        enum Kind : std::uint8_t { AssertionStatement = 0, DeclarationStatement = 1, ExpressionStatement = 2 };

        InteractiveStatementResult();
        InteractiveStatementResult(InteractiveStatementResult&&) noexcept;
        InteractiveStatementResult& operator=(InteractiveStatementResult&&) noexcept;
        ~InteractiveStatementResult();

        std::vector<std::string> warnings;
        Kind kind = DeclarationStatement;
        std::unique_ptr<Assertion> assertion; // only for an assertion
        std::unique_ptr<Expression> expression; // only for an expression
    };

    using Warnings = std::vector<std::string>;
    using Assertions = std::vector<std::unique_ptr<Assertion>>;
    using AssertionRange = std::pair<Assertions::iterator, Assertions::iterator>;
    using PrintStatements = std::vector<PrintStatement>;
    using PrintStatementRange = std::pair<PrintStatements::const_iterator, PrintStatements::const_iterator>;
    using NodeNames = std::unordered_map<unsigned int, unsigned int>;

    virtual ~Session() = default;

    // Loading: the loaded file becomes the main file; a load succeeds or raises a compiler error.
    virtual Warnings load_file(std::string const& path) = 0;
    virtual Warnings load_string_as_file(std::string const& file_name, std::string const& contents) = 0;
    // Every file comes from the map, never from disk.
    virtual Warnings load_strings_as_file(std::string const& main_file_name,
                                          std::map<std::string, std::string> const& files) = 0;
    // The main file and, sorted and without repeats, every file the last load read.
    virtual std::pair<std::string, std::vector<std::string>> loaded_files() const = 0;
    // The extension the session's generator is registered for.
    virtual std::string file_extension() const = 0;
    virtual bool profiling_active() const = 0;
    virtual std::string profiling_data() const = 0;
    // In script order; the session owns them.
    virtual AssertionRange assertions() = 0;
    virtual PrintStatementRange print_statements() const = 0;

    // Events: 0 is no event, 1 tau, then 2 upwards in order of first use.
    virtual unsigned int compile_event(boost::intrusive_ptr<Event> const& event) = 0;
    virtual BitSet compile_event_set(EventSet const& events) = 0;
    virtual boost::intrusive_ptr<Event> uncompile_event(unsigned int event) const = 0;
    virtual std::unique_ptr<EventSet> uncompile_event_set(BitSet const& events) const = 0;
    // A new id that stands for the same event.
    virtual unsigned int clone_event(unsigned int event) = 0;
    // The id a clone was made from, followed back to an id that is no clone.
    virtual unsigned int unclone_event(unsigned int event) const = 0;
    // The ids in the order of their events' values, as the language orders them, for printing lists that
    // are held by id: ids follow the order of first use, which machines compiled side by side give in no
    // fixed order. Ids whose events are equal keep their order. By id where a session's events have no
    // order of their own.
    virtual std::vector<unsigned int> events_in_value_order(std::vector<unsigned int> events) const;

    // Process names: 0 is no name, then 1 upwards in order of first use.
    virtual unsigned int compile_proc_name(boost::intrusive_ptr<ProcessName> const& name) = 0;
    virtual boost::intrusive_ptr<ProcessName> uncompile_proc_name(unsigned int name) const = 0;
    virtual boost::intrusive_ptr<NamedProcess> named_process_for_proc_name(unsigned int name) const = 0;

    // The registry of compiled machines.
    virtual MachinePtr machine_for_name(unsigned int name, SemanticModel model,
                                        MachineConstructorFactory::Kind factory_kind) const = 0;
    virtual MachinePtr machine_for_compression(boost::intrusive_ptr<Process> const& process, SemanticModel model,
                                               boost::intrusive_ptr<Compression> const& compression,
                                               MachineConstructorFactory::Kind factory_kind) const = 0;
    virtual std::unique_ptr<Corvane::Operator> operator_to_perform_compression(
        boost::intrusive_ptr<Compression> const& compression, SemanticModel model, MachinePtr const& machine,
        Node const& root) const = 0;
    // Takes the node-name table over and leaves the argument null.
    virtual void register_machine(boost::intrusive_ptr<CompilableProcess> const& process, unsigned int name,
                                  SemanticModel model, MachineType type, MachinePtr const& machine,
                                  std::unique_ptr<NodeNames>& node_names, bool prioritise_safe,
                                  MachineConstructorFactory::Kind factory_kind) = 0;
    virtual bool machine_is_registered(MachinePtr const& machine) const = 0;
    virtual unsigned int machine_name(MachinePtr const& machine) const = 0;
    virtual MachineType machine_type(MachinePtr const& machine) const = 0;
    virtual boost::intrusive_ptr<Process> machine_process(MachinePtr const& machine) const = 0;
    virtual unsigned int name_for_node(MachinePtr const& machine, Node const& node) const = 0;
    virtual SemanticModel machine_semantic_model(MachinePtr const& machine) const = 0;
    virtual std::unique_ptr<ProcessExpression> process_for_node(MachinePtr const& machine, Node const& node) const = 0;
    virtual bool machine_is_prioritise_safe(MachinePtr const& machine) const = 0;

    // The script language's services.
    virtual std::pair<std::string, Warnings> type_of_expression(std::string const& expression) const = 0;
    virtual std::vector<std::string> bound_names() const = 0;
    virtual std::vector<std::string> bound_process_names(bool flag) const = 0;
    virtual InteractiveStatementResult process_interactive_statement(std::string const& statement) = 0;
    virtual std::pair<std::unique_ptr<ProcessExpression>, Warnings> parse_process(
        std::string const& expression) const = 0;

    // The id of the language's event of successful termination, 0 when it has
    // none: a process that has performed it is not deadlocked.
    virtual unsigned int termination_event() const { return 0; }
};

} // namespace Corvane::ProcessCompiler
