#pragma once

// The result document of one input file (or, framed, of one assertion or print
// statement): its assertions with their statistics and counterexamples, its
// print statements, the map from the event numbers it wrote to their texts,
// and the file's warnings and errors, written through a Serialiser so that
// every format gets the same keys and nesting.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvane {

class Assertion;
class Behaviour;
class Counterexample;
class BehaviourDebugContext;
class Serialiser;

namespace ProcessCompiler {
class Assertion;
class Session;
} // namespace ProcessCompiler

// One open document: the constructor opens it and the destructor completes
// it. Owned by the code that writes the file's documents; the serialiser and
// the session must outlive it; one thread.
class AssertionResultSerialiser {
public:
    // The error that a document of a cancelled run holds.
    static constexpr char const* cancelled_text = "The run was cancelled.";

    // How much of each counterexample a report holds.
    enum CounterexampleMode : std::uint32_t { brief = 0, standard = 1, reveal_taus = 2, divide = 3 };

    AssertionResultSerialiser(Serialiser& serialiser, std::string file_name, CounterexampleMode mode);
    ~AssertionResultSerialiser();
    AssertionResultSerialiser(AssertionResultSerialiser const&) = delete;
    AssertionResultSerialiser& operator=(AssertionResultSerialiser const&) = delete;

    void set_session(ProcessCompiler::Session const* session) { session_ = session; }
    void set_file_warnings(std::vector<std::string> warnings) { warnings_ = std::move(warnings); }
    void set_file_error(std::string error) { error_ = std::move(error); }
    // The run was cancelled while this document was open: its "errors" say so after any load error.
    void set_cancelled() { cancelled_ = true; }

    void start_assertions();
    void end_assertions();
    void start_print_statements();
    void end_print_statements();

    // One element of the open array each.
    void serialise(ProcessCompiler::Assertion const& assertion, Corvane::Assertion const& engine_assertion);
    void serialise(ProcessCompiler::Assertion const& assertion, std::string const& error);
    void serialise(std::string const& expression, std::string const& location, std::string const& text, bool is_error);

    // Entries of an open dictionary.
    void serialise(Counterexample const& counterexample);
    void serialise(Behaviour const& behaviour, bool top_level);

private:
    void write_events(std::string const& name, std::vector<unsigned int> const& events);
    // The number as the document writes it: back to the event it was cloned from.
    unsigned int event(unsigned int number);
    void serialise_specification_extras(Behaviour const& behaviour, unsigned int type);

    Serialiser& serialiser_;
    std::string file_name_;
    ProcessCompiler::Session const* session_ = nullptr;
    CounterexampleMode mode_;
    std::unique_ptr<BehaviourDebugContext> debug_context_;
    std::vector<std::string> warnings_;
    std::string error_;
    bool cancelled_ = false;
    std::set<unsigned int> events_;
};

} // namespace Corvane
