/*
 * Builds process trees for tests from two parts: Atom as the leaf and SymbolOperator as the inner
 * node. The helper applied() copies a list of processes into an argument array and wraps it with
 * an operator in an OperatorProcess, which hands questions on to the operator. Visiting goes from
 * the operator into each argument in turn, and a visitor that returns false ends the whole walk.
 * Both parts compute their hashes through cached_hash, and SymbolOperator also counts hash
 * computations and symbol prints, so tests can see work that leaves no trace in the results.
 */
#pragma once

// Small processes and operators for the tests of the process model: atoms that
// print as a word, and an operator of any precedence and associativity that
// offers the transitions of all its arguments.

#include <atomic>
#include <sstream>
#include <string>

#include "pretty_printer/session_printing.h"
#include "processes/mix_hash.h"
#include "processes/operator.h"
#include "processes/operator_process.h"
#include "runtime/fatal_error.h"
#include "support/leaf_test_process.h"

namespace Corvane::ProcessCompiler::Testing {

// A source that knows no names.
class NoNames : public NamedProcessSource {
public:
    // Every lookup misses, so this source suits only processes whose transitions do not depend on
    // a name.
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

// A process without arguments that prints as its word and performs the given
// events, each leading to a stopped atom "end". Kind 14, as a prefix would be.
class Atom : public LeafTestProcess {
public:
    explicit Atom(std::string word, std::vector<unsigned int> events = {})
        : word_(std::move(word)), events_(std::move(events))
    {}

    // The flag is ignored because an atom has no arguments that could be copied or left out.
    ProcessPtr clone(bool) const override { return new Atom(word_, events_); }
    bool visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const override
    {
        // A new successor is made for each event and is held by a temporary pointer, so a visitor
        // that wants to keep it must copy the pointer. The successor has no events, so every path
        // through an atom has at most one step.
        for (unsigned int event : events_)
            if (!visitor(event, new Atom("end")))
                return false;
        return true;
    }
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override
    {
        // The kind is checked first because the casts are valid only for an Atom. Any other
        // process type that reports the same kind must not be compared with an atom.
        return other.kind() == kind() && static_cast<Atom const&>(other).word_ == word_ &&
               static_cast<Atom const&>(other).events_ == events_;
    }
    std::uint64_t hash_code() const override
    {
        // Events are left out of the hash. Equal atoms still hash alike, but so do atoms with one
        // word and different events, which the lazy process tests rely on. The value of std::hash
        // depends on the library, so tests should compare hashes with each other and not with
        // fixed numbers.
        return cached_hash([this] { return mix_hash(std::hash<std::string>()(word_), 1234); });
    }
    std::uint8_t kind() const override { return PrefixProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << word_; }
    bool is_commutative() const override { return true; }

private:
    std::string word_;
    std::vector<unsigned int> events_;
};

inline ProcessPtr atom(std::string const& word, std::vector<unsigned int> events = {})
{
    return new Atom(word, std::move(events));
}

// An operator printed as its symbol between its arguments, with the given
// precedence and associativity. Operators compare by symbol. Its transitions
// are those of its arguments in argument order.
class SymbolOperator : public Operator {
public:
    SymbolOperator(std::string symbol, std::uint32_t precedence, PrettyPrinter::Associativity associativity)
        : symbol_(std::move(symbol)), precedence_(precedence), associativity_(associativity)
    {}

    bool operator==(Operator const& other) const override
    {
        // The checked cast makes an operator of another type unequal instead of misreading it.
        // Precedence and associativity are not compared, so operators meant to differ need
        // different symbols.
        auto const* symbol = dynamic_cast<SymbolOperator const*>(&other);
        return symbol != nullptr && symbol->symbol_ == symbol_;
    }
    bool operator!=(Operator const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override
    {
        return cached_hash([this] {
            // Inside the cached computation, so this counts how often the hash is worked out and
            // not how often it is asked for.
            hash_computations.fetch_add(1);
            return mix_hash(std::hash<std::string>()(symbol_), 5);
        });
    }
    std::uint8_t operator_kind() const override { return GeneralisedParallelOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override
    {
        // Every argument must be set before a visit, since null positions are not skipped. With no
        // arguments the loop does nothing and the visit succeeds.
        for (ProcessPtr const& argument : arguments)
            if (!argument->visit_transitions(source, visitor))
                return false;
        return true;
    }
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    RecursionType recursion_type() const override { return Static; }
    // The answer depends on the argument number, here and in process_state, so a test can notice
    // when the wrong number is passed on.
    bool allows_recursion(unsigned int argument) const override { return argument == 0; }
    bool process_state(unsigned int argument) const override { return argument != 1; }
    EventType discarded_by(unsigned int) const override { return Visible; }
    EventType turned_on_by(unsigned int) const override { return Tau; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }
    bool is_commutative() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override
    {
        symbol_prints.fetch_add(1);
        return printer << symbol_;
    }
    void pretty_print_description(SessionPrinter& printer) const override
    {
        printer << "The " + symbol_ + " operator.";
    }
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override
    {
        // EMPTY is the text for a process without arguments, and the printing tests expect exactly
        // this word.
        PrettyPrinter::nary_operator(printer, "EMPTY", process);
    }
    PrintingInformation pretty_print_information() const override { return {precedence_, associativity_}; }
    bool pretty_print_is_same_operator(Operator const& other) const override { return *this == other; }

    // The counters are mutable because const methods raise them, and atomic so that threads
    // sharing one operator can do so together.
    mutable std::atomic<unsigned int> hash_computations{0};
    mutable std::atomic<unsigned int> symbol_prints{0};

private:
    std::string symbol_;
    std::uint32_t precedence_;
    PrettyPrinter::Associativity associativity_;
};

using SymbolOperatorPtr = boost::intrusive_ptr<SymbolOperator>;

inline SymbolOperatorPtr symbol_operator(std::string const& symbol, std::uint32_t precedence,
                                         PrettyPrinter::Associativity associativity)
{
    return new SymbolOperator(symbol, precedence, associativity);
}

// Copies the pointers in order and not the processes, so the array shares its elements with the
// caller's list. Passing one pointer to two calls gives two processes with the same argument
// object.
inline OperatorProcess::Arguments arguments(std::vector<ProcessPtr> const& processes)
{
    OperatorProcess::Arguments array(processes.size());
    for (std::size_t i = 0; i < processes.size(); ++i)
        array[i] = processes[i];
    return array;
}

// The list may be empty or repeat a process, and its length fixes the number of arguments.
inline ProcessPtr applied(OperatorPtr const& op, std::vector<ProcessPtr> const& processes)
{
    return new OperatorProcess(op, arguments(processes));
}

// The process printed on one unlimited line without a session.
inline std::string printed(Process const& process)
{
    return process.to_string(nullptr, false);
}

} // namespace Corvane::ProcessCompiler::Testing
