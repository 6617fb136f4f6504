#pragma once

// What the probe tests share: one CSPM session over a small script (a recursive process that loops back
// to its start, a parallel composition, two paths to one state, a process whose evaluation fails, and
// channels for printed forms of chosen lengths); test doubles of a process expression that fails, of a
// process that counts its visits or fails anew each time, and of a probeable over a hand-made graph whose
// expansions can be held, counted and cancelled.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "cspm/csp_session.h"
#include "expressions/process_expression.h"
#include "gui/probe/probeable.h"
#include "lts/machine.h"
#include "processes/process.h"

namespace Corvane::GUI::Testing {

// The script of the probe tests, loaded once per program.
std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& probe_session();
// Another session: machines compiled there are unknown to probe_session().
std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& other_session();

// A process prober over the text, evaluated in probe_session().
std::unique_ptr<Probeable> process_prober(std::string const& text, Canceller* canceller = nullptr);
// The text's process compiled in the traces model of the session.
boost::intrusive_ptr<Machine> compiled_machine(ProcessCompiler::Session& session, std::string const& text);
// "a -> " repeated, then "dd -> " repeated, then "STOP": printed in 5 * a + 6 * dd + 4 characters.
std::string process_of_length(int length);

// A process expression whose evaluation fails with the given message.
class FailingExpression : public ProcessCompiler::ProcessExpression {
public:
    explicit FailingExpression(std::string message) : message_(std::move(message)) {}

    std::string evaluate_to_string(ProcessCompiler::Session const&, Canceller*) const override;
    ProcessCompiler::ProcessPtr evaluate_to_process_strictly(ProcessCompiler::Compiler&) const override;
    LazyResult evaluate_to_process_lazily(ProcessCompiler::Session&, Canceller*) const override;

private:
    [[noreturn]] void fail() const;

    std::string message_;
};

// A process without transitions that counts its visits; a troubled one fails every question with a new
// error ("error 1", "error 2", ...).
class CountingProcess : public ProcessCompiler::Process {
public:
    explicit CountingProcess(bool troubled) : troubled_(troubled) {}

    int visits() const { return visits_; }

    ProcessCompiler::ProcessPtr clone(bool) const override { return new CountingProcess(troubled_); }
    bool visit_transitions(ProcessCompiler::NamedProcessSource const&, TransitionVisitor const&) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return ProcessCompiler::ChaosProcessKind; }
    ProcessCompiler::SessionPrinter& pretty_print(ProcessCompiler::SessionPrinter& printer) const override;
    void pretty_print_operator(ProcessCompiler::SessionPrinter&) const override {}
    void pretty_print_operator_description(ProcessCompiler::SessionPrinter&) const override {}
    ProcessCompiler::PrintingInformation pretty_print_information() const override
    {
        return {0, PrettyPrinter::NonAssociative};
    }
    bool pretty_print_is_same_operator(Process const&) const override { return false; }

private:
    void trouble() const;

    bool troubled_;
    mutable std::atomic<int> visits_{0};
    mutable std::atomic<int> errors_{0};
};

// A state space drawn by hand: numbered states, their transitions in the order listed, their texts and
// errors (shown once the state's transitions are computed), states whose computation waits until it is
// released or its canceller is cancelled (then woken with wake()), and states whose description or
// transitions fail. Counts the descriptions asked for. Shared by all its probers.
class ProbeGraph {
public:
    std::map<int, std::vector<std::pair<QString, int>>> edges;
    std::map<int, QString> texts;
    std::map<int, QStringList> errors;
    // Describing these states throws std::runtime_error "S<n> cannot be printed" once the state has
    // been described as often as the number says.
    std::map<int, int> descriptions_until_failure;
    // Computing these states' transitions throws std::runtime_error "S<n> has no successors".
    std::set<int> failing_transitions;
    // Hashing, comparing, describing and inspecting throw CancelledException once the prober's canceller
    // is cancelled, as lazy processes that would expand there do.
    bool strict = false;

    // How many transition computations have started.
    int computations() const { return computations_; }
    // How many descriptions were asked for, on any thread and on the GUI thread.
    int descriptions() const { return descriptions_; }
    int descriptions_on_gui_thread() const { return descriptions_on_gui_thread_; }
    // Computations of the state's transitions (or, with hashing, of its hash code) wait from now on.
    void hold(int state, bool hashing = false);
    // Both waits of the state end.
    void release(int state);
    // Lets waiting computations look at their cancellers again.
    void wake();
    // Blocks until `count` computations wait.
    void wait_for_waiting(int count);

private:
    friend class GraphProber;

    // Waits while the state is in `held` and the canceller is not cancelled; throws CancelledException
    // when the wait ends by cancellation.
    void wait_while_held(std::set<int> const& held, int state, Canceller* canceller);

    // Counts a description of the state; throws when it is one too many.
    void describe(int state);

    std::atomic<int> computations_{0};
    std::atomic<int> descriptions_{0};
    std::atomic<int> descriptions_on_gui_thread_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> held_;
    std::set<int> held_hashes_;
    int waiting_ = 0;
};

// A state of a ProbeGraph; equal to the probers of the same state, hashed by the state (or by 0 for all,
// with same_hash).
class GraphProber : public Probeable {
    Q_OBJECT

public:
    GraphProber(std::shared_ptr<ProbeGraph> graph, int state, Canceller* canceller = nullptr, bool same_hash = false);
    ~GraphProber() override;

    int state() const { return state_; }

    bool operator==(Probeable const& other) const override;
    std::size_t hash_code() const override;
    QString description() const override;
    std::unique_ptr<DivisibleNode> divisible_node() const override;
    Transitions const& transitions() override;
    Errors const& errors() const override { return errors_; }
    void set_canceller(Canceller* canceller) override { canceller_ = canceller; }
    std::shared_ptr<ProcessCompiler::Session> const& session() const override;

private:
    void throw_if_strict() const;

    std::shared_ptr<ProbeGraph> graph_;
    int state_;
    Canceller* canceller_;
    bool same_hash_;
    bool computed_ = false;
    Transitions transitions_;
    Errors errors_;
};

} // namespace Corvane::GUI::Testing
