// Sessions for the program's tests, put in place of the CSPM sessions for ".csp" when the test copy
// of corvane loads, so that its start-up makes them the default. A script is
// lines of:
//   warning <text>                       a load warning
//   error <line> <from> <to> <message>   the load fails with "<file>:<line>:<from>-<to>: <message>"
//   failure <message>                    the load fails with an engine exception (not a compiler
//                                        error) holding the message, as a damaged archive might
//   states <n>                           the visited states of the assertions that follow
//   assert <outcome> <text>              an assertion that checks to the outcome
// Outcomes: pass; trace, failure, deadlock, divergence (a counterexample of
// that kind); hidden (a trace counterexample whose implementation hides an
// event of a component); wait (runs until the program's canceller is
// cancelled); busy (a task that keeps printing while it waits likewise);
// throw (the check runs out of memory).

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "../../../libcompiler_core/tests/support/test_session.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/exception.h"
#include "runtime/task.h"
#include "sessions/session_factory.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

using Path = std::vector<std::unique_ptr<Node>>;

// A path of explicit states.
Path path(std::initializer_list<unsigned int> states)
{
    // Filled one by one, as an initializer list only lets its elements be copied and a unique_ptr
    // cannot be. A path has one state more than its trace has events: path({0, 1}) goes with a
    // trace of one event.
    Path nodes;
    for (unsigned int state : states)
        nodes.push_back(std::make_unique<IntNode>(state));
    return nodes;
}

MachinePtr machine(std::initializer_list<EnumeratedMachine::Transition> transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> made(new MutableEnumeratedMachine(transitions));
    // Comes after the transitions are in and before the machine is handed out, so that a behaviour
    // is given a finished one.
    made->finalise();
    return made;
}

// An implementation whose tau is a component's hidden event: its trace
// behaviours divide into one behaviour per component.
class TwoComponentMachine : public MutableEnumeratedMachine {
public:
    // The hidden event is what the first component does under the whole's tau, the error event
    // what the second one ends with; counterexample() passes b and c.
    TwoComponentMachine(std::initializer_list<EnumeratedMachine::Transition> transitions, unsigned int hidden,
                        unsigned int error)
        : MutableEnumeratedMachine(transitions), hidden_(hidden), error_(error)
    {
        // Done here because counterexample() makes this class with new, not through machine().
        finalise();
    }

    // Gives the same two children whatever behaviour is passed in, so it fits the one-step trace
    // of the "hidden" outcome and no longer one.
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const&, Task*, Canceller*) const override
    {
        auto children = std::make_unique<Behaviours>();
        children->push_back(std::make_unique<TraceBehaviour>(machine({{0, hidden_, 1}}), path({0, 1}),
                                                             std::vector<unsigned>{hidden_}, 0));
        // The second component does not move in the whole's single step: it stays in state 0 and
        // its trace holds 0 in that place. Both children thus have one entry for the one tau of
        // the whole, which the alignment below relies on. The error event sits on this child,
        // while the first one has 0 there.
        children->push_back(std::make_unique<TraceBehaviour>(machine({{0, error_, 1}}), path({0, 0}),
                                                             std::vector<unsigned>{0}, error_));
        return children;
    }
    // Several components, each behaviour already index-aligned with the whole.
    unsigned int division_type(Behaviour const&) const override { return 2; }
    unsigned int division_alignment(Behaviour const&) const override { return 0; }

private:
    unsigned int hidden_;
    unsigned int error_;
};

// Waits on the canceller without polling.
class CancellationWait : public Cancellable {
public:
    void cancel() override
    {
        // The notification is made with the mutex held, so wait() cannot return, and its caller
        // cannot destroy the object, before notify_all is done.
        std::lock_guard<std::mutex> const lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The flag is tested before sleeping and after each wake-up: a cancel that came before the
        // wait is not lost, and a spurious wake-up does not end it.
        changed_.wait(lock, [this] { return cancelled_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

// An engine assertion whose result the script decided.
class ScriptedEngineAssertion : public Corvane::Assertion {
public:
    ScriptedEngineAssertion(std::string outcome, std::unique_ptr<Counterexample> counterexample,
                            unsigned long visited_states)
        : outcome_(std::move(outcome)), visited_states_(visited_states)
    {
        // A null counterexample is not stored, since execute_check takes an empty list to mean
        // that the assertion passed.
        if (counterexample)
            counterexamples_.push_back(std::move(counterexample));
    }

    // The number that refinement assertions have too, although this class does not derive from
    // RefinementAssertion: code that goes by the kind must still check the type before it casts.
    int kind() const override { return 2; }
    std::unique_ptr<Progress> progress() const override
    {
        CachingStorageManager::Statistics const storage(1000, 1, 0, 0, {},
                                                        BackingStore::Statistics(nullptr, 2000000, 0));
        // The figures are made up but agree with each other: the three counts 1, 2 and
        // visited_states_ - 3 add up to the visited states, 1 + 2 + 1234564 = 1234567 by default.
        // Of the four storage statistics the second has figures, the others are default-made.
        return std::make_unique<BFSProgress>(4, visited_states_, visited_states_ * 2, 0, 3, 0, 0,
                                             std::vector<unsigned long>{1, 2, visited_states_ - 3},
                                             std::vector<unsigned long>{}, CachingStorageManager::Statistics(), storage,
                                             CachingStorageManager::Statistics(), CachingStorageManager::Statistics());
    }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return {8, 8}; }
    Counterexamples const& counterexamples() const override { return counterexamples_; }

protected:
    // The result follows from the counterexample made at compilation; nothing is searched. "wait"
    // and "busy" have none, so they return true once they are cancelled, and an outcome word that
    // no branch knows passes as well.
    bool execute_check(Task* parent, Canceller* canceller) override
    {
        if (outcome_ == "wait" || outcome_ == "busy")
            wait_for(parent, canceller);
        if (outcome_ == "throw")
            throw std::bad_alloc();
        return counterexamples_.empty();
    }
    bool execute_check_using_cluster(Cluster::Master&, Task* task, Canceller* canceller) override
    {
        // The master is not used, so a script has the same outcome with a cluster as without.
        return execute_check(task, canceller);
    }

private:
    void wait_for(Task* parent, Canceller* canceller)
    {
        CancellationWait wait;
        // Without a canceller nothing could end the wait, so there is none and the check goes on
        // to its result.
        if (canceller == nullptr)
            return;
        canceller->add_subscriber(wait);
        if (outcome_ == "busy") {
            AutoFinishingTask const task(new Task("Checking refinement", parent, false));
            task.task()->set_status_line("Still checking");
        }
        wait.wait();
        // The canceller must let go of the object before this function returns, as it lives on
        // this stack frame.
        canceller->remove_subscriber(wait);
    }

    std::string outcome_;
    Counterexamples counterexamples_;
    unsigned long visited_states_;
};

// The assertion as the session lists it. It keeps the script's outcome word and state count, and
// turns them into an engine assertion when it is compiled.
class ScriptedAssertion : public Assertion {
public:
    ScriptedAssertion(Session& session, std::string const& location, std::string outcome, std::string const& text,
                      unsigned long visited_states)
        : Assertion(session, location, text), outcome_(std::move(outcome)), visited_states_(visited_states)
    {}
    std::uint8_t kind() const override { return 4; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task*, Canceller*) override
    {
        // The counterexample is built anew for each compilation, and the engine assertion becomes
        // its owner.
        return new ScriptedEngineAssertion(outcome_, counterexample(), visited_states_);
    }

private:
    unsigned int event(std::string const& word) { return session().compile_event(word_event(word)); }

    // Builds the counterexample that the outcome names, from machines of two or three states; null
    // for the outcomes without one. The behaviours stop in state 1, after one event, so the
    // interesting event or state is the one that follows.
    std::unique_ptr<Counterexample> counterexample()
    {
        // Compiled through the session, so that the numbers in the machines are those the session
        // knows the words by.
        unsigned int const a = event("a"), b = event("b"), c = event("c");
        // After a, the specification offers b or c.
        MachinePtr const specification = machine({{0, a, 1}, {1, b, 2}, {1, c, 3}});
        std::vector<unsigned int> const after_a{a};
        // A new behaviour at each call, as the counterexample that gets it becomes its owner; the
        // machine behind it is shared.
        auto spec_trace = [&] { return std::make_unique<TraceBehaviour>(specification, path({0, 1}), after_a, 0); };
        if (outcome_ == "trace") {
            // The implementation can do a a second time. After the trace of one a, the
            // specification side allows b alone, so the last argument, a, is the event that breaks
            // the refinement.
            MachinePtr const implementation = machine({{0, a, 1}, {1, a, 2}});
            auto const narrower = machine({{0, a, 1}, {1, b, 2}});
            return std::make_unique<TraceCounterexample>(
                std::make_unique<TraceBehaviour>(narrower, path({0, 1}), after_a, 0),
                std::make_unique<TraceBehaviour>(implementation, path({0, 1}), after_a, a));
        }
        // The implementation does a and then has no transition left; the empty BitSet says that it
        // accepts nothing there, where the specification offers b or c.
        if (outcome_ == "failure")
            return std::make_unique<FailureCounterexample>(
                spec_trace(),
                std::make_unique<MinAcceptanceBehaviour>(machine({{0, a, 1}}), path({0, 1}), after_a, BitSet()));
        // The same stopped implementation as for a failure, but without a specification side.
        if (outcome_ == "deadlock")
            return std::make_unique<DeadlockCounterexample>(
                std::make_unique<MinAcceptanceBehaviour>(machine({{0, a, 1}}), path({0, 1}), after_a, BitSet()));
        // State 1 has a tau to itself, so after a the implementation can go on for ever without a
        // visible event.
        if (outcome_ == "divergence")
            return std::make_unique<RefinementDivergenceCounterexample>(
                spec_trace(),
                std::make_unique<DivergenceBehaviour>(machine({{0, a, 1}, {1, TAU, 1}}), path({0, 1}), after_a));
        if (outcome_ == "hidden") {
            // The implementation's trace is a single tau, which the first component performs as b,
            // and its error is c. The specification does b and then offers a, so c is not allowed.
            MachinePtr const implementation(new TwoComponentMachine({{0, TAU, 1}, {1, c, 2}}, b, c));
            return std::make_unique<TraceCounterexample>(
                std::make_unique<TraceBehaviour>(machine({{0, b, 1}, {1, a, 2}}), path({0, 1}),
                                                 std::vector<unsigned int>{b}, 0),
                std::make_unique<TraceBehaviour>(implementation, path({0, 1}), std::vector<unsigned int>{TAU}, c));
        }
        return nullptr;
    }

    std::string outcome_;
    unsigned long visited_states_;
};

// Reads a script in place of compiling a model. The three loaders end in load_strings_as_file,
// which parses the main text line by line and replaces the session's contents at the very end.
class ScriptedSession : public TestSession {
public:
    Warnings load_file(std::string const& path) override
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw PreFormattedError("Cannot open " + path);
        std::ostringstream text;
        // An empty file puts nothing into the stream, which then gives an empty string: a script
        // without assertions.
        text << in.rdbuf();
        return load_strings_as_file(path, {{path, text.str()}});
    }
    Warnings load_string_as_file(std::string const& name, std::string const& contents) override
    {
        return load_strings_as_file(name, {{name, contents}});
    }
    // Only the file named by main is parsed; the others are stored and not read as scripts.
    Warnings load_strings_as_file(std::string const& main, std::map<std::string, std::string> const& files) override
    {
        auto const file = files.find(main);
        if (file == files.end())
            throw PreFormattedError("Cannot open " + main);
        Warnings warnings;
        Assertions assertions;
        // Holds for the assertions before the first "states" line.
        unsigned long visited_states = 1234567;
        std::istringstream lines(file->second);
        unsigned int number = 0;
        for (std::string line; std::getline(lines, line);) {
            // Counts blank lines and unknown ones too, so that an assertion's location is its line
            // in the script, from 1.
            ++number;
            std::istringstream words(line);
            std::string keyword;
            words >> keyword;
            std::string rest;
            // Skips the blanks after the keyword and takes the rest of the line, inner spaces
            // included. A blank line leaves the keyword empty, fits no branch and is passed over,
            // as is an unknown keyword.
            std::getline(words >> std::ws, rest);
            if (keyword == "warning") {
                warnings.push_back(rest);
            } else if (keyword == "error") {
                std::string at_line, from, to, message;
                std::istringstream parts(rest);
                parts >> at_line >> from >> to;
                std::getline(parts >> std::ws, message);
                // In a script t.csp, "error 3 5 9 Bad name" gives "t.csp:3:5-9: Bad name".
                throw PreFormattedError(main + ":" + at_line + ":" + from + "-" + to + ": " + message);
            } else if (keyword == "failure") {
                throw Corvane::Exception(rest);
            } else if (keyword == "states") {
                // Text that does not start with a number makes std::stoul throw, which ends the
                // load.
                visited_states = std::stoul(rest);
            } else if (keyword == "assert") {
                std::istringstream parts(rest);
                std::string outcome, text;
                parts >> outcome;
                std::getline(parts >> std::ws, text);
                assertions.push_back(std::make_unique<ScriptedAssertion>(*this, main + ":" + std::to_string(number),
                                                                         outcome, text, visited_states));
            }
        }
        // Set after the last line that can throw in the loop above, so a failed load leaves the
        // assertions of the load before in place.
        main_ = main;
        files_ = files;
        assertions_ = std::move(assertions);
        return warnings;
    }
    std::pair<std::string, std::vector<std::string>> loaded_files() const override { return {main_, {main_}}; }
    std::string file_extension() const override { return ".csp"; }
    AssertionRange assertions() override { return {assertions_.begin(), assertions_.end()}; }

private:
    std::string main_;
    std::map<std::string, std::string> files_;
    Assertions assertions_;
};

// Must stay above the registration: objects of one source file are initialised in the order of
// their definitions, and the constructor below passes this one on.
SessionFactory::SimpleGenerator<ScriptedSession> const generator;

struct Registration {
    Registration() { SessionFactory::replace_generator(".csp", generator); }
} const registration;

} // namespace

} // namespace Corvane::ProcessCompiler::Testing
