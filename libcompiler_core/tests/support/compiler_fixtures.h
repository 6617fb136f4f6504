#pragma once

// What the tests of the compiler's passes share: a test session with a
// compiler over it, a process whose every answer to the compiler is chosen by
// the test, processes over the states of an explicit machine and random tables of them, a factory whose
// high-level constructors are stand-ins that only say what they are, and a task
// monitor that records every status line and progress value.

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "constructors/low_level_machine_constructor.h"
#include "constructors/machine_constructor.h"
#include "constructors/standard_machine_constructor_factory.h"
#include "lts/events.h"
#include "processes/mix_hash.h"
#include "processes/named_process.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"
#include "support/leaf_test_process.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler::Testing {

// How a test process answers the compiler's questions about its arguments.
struct Shape {
    enum Preference { NeverHigh, AsFlag, AlwaysHigh };

    RecursionType recursion = Guarded;
    // Per argument; arguments beyond the vectors allow recursion and start on.
    std::vector<bool> forbids_recursion;
    std::vector<bool> starts_off;
    EventType discarded = NoEvents;
    EventType turned_on = NoEvents;
    Preference preference = NeverHigh;
};

// Prefix-like: recursion through it is guarded, its argument starts off and is switched on by any event.
inline Shape prefix_shape()
{
    Shape shape;
    shape.starts_off = {true};
    shape.turned_on = Any;
    return shape;
}
// External-choice-like: a visible event discards the other arguments; high level when an argument is.
inline Shape choice_shape()
{
    Shape shape;
    shape.recursion = Discarding;
    shape.discarded = Visible;
    shape.preference = Shape::AsFlag;
    return shape;
}
// Parallel-like: always high level; no recursion through it.
inline Shape parallel_shape(unsigned int arguments)
{
    Shape shape;
    shape.recursion = Static;
    shape.forbids_recursion.assign(arguments, true);
    shape.preference = Shape::AlwaysHigh;
    return shape;
}
// Sequential-composition-like: recursion only through the second argument, which starts off.
inline Shape sequence_shape()
{
    Shape shape;
    shape.recursion = Static;
    shape.forbids_recursion = {true, false};
    shape.starts_off = {false, true};
    shape.turned_on = Tau;
    shape.discarded = Tau;
    return shape;
}

// A compilable process that prints as its word, compares by its word, has the
// given arguments and offers the given transitions. Kind 60.
class TestProcess : public CompilableProcess {
public:
    using Transitions = std::vector<std::pair<unsigned int, ProcessPtr>>;

    TestProcess(std::string word, Shape shape, std::vector<ProcessPtr> arguments, Transitions transitions = {},
                bool memoise = true)
        : word_(std::move(word)), shape_(std::move(shape)), arguments_(std::move(arguments)),
          transitions_(std::move(transitions)), memoise_(memoise)
    {}

    void set_transitions(Transitions transitions) { transitions_ = std::move(transitions); }
    std::string const& word() const { return word_; }

    ProcessPtr clone(bool) const override { return new TestProcess(word_, shape_, arguments_, transitions_, memoise_); }
    bool needs_memoisation() const override { return memoise_; }
    bool visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const override
    {
        for (auto const& [event, successor] : transitions_)
            if (!visitor(event, successor))
                return false;
        return true;
    }
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override
    {
        return other.kind() == kind() && static_cast<TestProcess const&>(other).word_ == word_;
    }
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override
    {
        return cached_hash([this] { return mix_hash(std::hash<std::string>()(word_), 60); });
    }
    std::uint8_t kind() const override { return 60; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << word_; }
    void pretty_print_operator(SessionPrinter& printer) const override { printer << "<" + word_ + "> "; }
    void pretty_print_operator_description(SessionPrinter&) const override {}
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const&) const override { return false; }

    RecursionType recursion_type() const override { return shape_.recursion; }
    bool allows_recursion(unsigned int i) const override
    {
        return i >= shape_.forbids_recursion.size() || !shape_.forbids_recursion[i];
    }
    bool process_state(unsigned int i) const override { return i >= shape_.starts_off.size() || !shape_.starts_off[i]; }
    EventType discarded_by(unsigned int) const override { return shape_.discarded; }
    EventType turned_on_by(unsigned int) const override { return shape_.turned_on; }
    bool preferred_compilation_level(bool flag) const override
    {
        return shape_.preference == Shape::AlwaysHigh || (shape_.preference == Shape::AsFlag && flag);
    }
    bool is_commutative() const override { return false; }
    unsigned int argument_count() const override { return static_cast<unsigned int>(arguments_.size()); }
    ProcessPtr const& argument(unsigned int i) const override { return arguments_[i]; }
    void set_arguments(FixedArray<ProcessPtr> const&) override {}

private:
    std::string word_;
    Shape shape_;
    std::vector<ProcessPtr> arguments_;
    Transitions transitions_;
    bool memoise_;
};

using TestProcessPtr = boost::intrusive_ptr<TestProcess>;

inline TestProcessPtr op(std::string const& word, Shape const& shape, std::vector<ProcessPtr> arguments)
{
    return new TestProcess(word, shape, std::move(arguments));
}
// A process without arguments; high level when asked.
inline TestProcessPtr leaf(std::string const& word, TestProcess::Transitions transitions = {}, bool memoise = true,
                           bool high_level = false)
{
    Shape shape;
    shape.preference = high_level ? Shape::AlwaysHigh : Shape::NeverHigh;
    return new TestProcess(word, shape, {}, std::move(transitions), memoise);
}

// The states of an explicit machine as processes: equal when they stand for
// the same state of the same table. Whether a state needs memoisation is the
// table's choice. Kind 61.
class StateProcess : public LeafTestProcess {
public:
    struct Table {
        std::vector<std::vector<std::pair<unsigned int, unsigned int>>> transitions;
        std::vector<bool> memoise;
    };

    StateProcess(std::shared_ptr<Table const> table, unsigned int state) : table_(std::move(table)), state_(state) {}

    ProcessPtr clone(bool) const override { return new StateProcess(table_, state_); }
    bool needs_memoisation() const override { return table_->memoise[state_]; }
    bool visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const override
    {
        for (auto const& [event, target] : table_->transitions[state_])
            if (!visitor(event, new StateProcess(table_, target)))
                return false;
        return true;
    }
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override
    {
        auto const* state = dynamic_cast<StateProcess const*>(&other);
        return state != nullptr && state->table_ == table_ && state->state_ == state_;
    }
    std::uint64_t hash_code() const override { return mix_hash(state_, 61); }
    std::uint8_t kind() const override { return 61; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override
    {
        return printer << "S" + std::to_string(state_);
    }

private:
    std::shared_ptr<Table const> table_;
    unsigned int state_;
};

// Random tables of up to max_states states over tau and three visible events
// (1 to 4). Memoisation is random, except that every cycle reachable from
// state 0 has a memoised state (the target of each back edge of a search from
// state 0), so that an exploration from any state reachable from 0 ends.
inline std::shared_ptr<StateProcess::Table> random_state_table(std::mt19937& random, unsigned int max_states)
{
    auto table = std::make_shared<StateProcess::Table>();
    unsigned int const states = std::uniform_int_distribution<unsigned int>(1, max_states)(random);
    table->transitions.resize(states);
    table->memoise.resize(states);
    std::uniform_int_distribution<unsigned int> state(0, states - 1), event(1, 4), degree(0, 3);
    for (unsigned int s = 0; s < states; ++s) {
        // Without repeated transitions: a built table keeps one of each.
        std::set<std::pair<unsigned int, unsigned int>> transitions;
        for (unsigned int n = degree(random); n > 0; --n)
            transitions.emplace(event(random), state(random));
        table->transitions[s].assign(transitions.begin(), transitions.end());
        table->memoise[s] = random() % 2 == 0;
    }
    std::vector<int> colour(states, 0);
    std::vector<std::pair<unsigned int, unsigned int>> stack{{0, 0}};
    colour[0] = 1;
    while (!stack.empty()) {
        auto& [s, next] = stack.back();
        if (next == table->transitions[s].size()) {
            colour[s] = 2;
            stack.pop_back();
            continue;
        }
        unsigned int const target = table->transitions[s][next++].second;
        if (colour[target] == 1)
            table->memoise[target] = true;
        else if (colour[target] == 0) {
            colour[target] = 1;
            stack.emplace_back(target, 0);
        }
    }
    return table;
}

// Records every task's status lines and progress values by task name, and
// frees finished tasks. Installed for the lifetime of the object.
class RecordingTaskMonitor : public TaskMonitor {
public:
    struct Record {
        std::vector<std::string> status_lines;
        std::vector<double> progress;
        bool finished = false;
    };

    // Installs a recorder as the shared monitor; the registry owns it.
    static RecordingTaskMonitor& install()
    {
        auto* monitor = new RecordingTaskMonitor();
        TaskMonitor::set_shared_task_monitor(monitor);
        return *monitor;
    }

    void task_added(Task* task) override
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        names_.push_back(task->get_name());
    }
    void task_finished(Task* task) override
    {
        {
            std::lock_guard<std::mutex> const lock(mutex_);
            records_[task->get_name()].finished = true;
        }
        delete task;
    }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task* task) override
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        records_[task->get_name()].progress.push_back(task->get_progress());
    }
    void task_status_line_updated(Task* task) override
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        records_[task->get_name()].status_lines.push_back(task->get_status_line());
    }

    Record record(std::string const& name)
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        return records_[name];
    }
    std::vector<std::string> task_names()
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::map<std::string, Record> records_;
};

// Puts back a silent monitor when the test ends.
struct MonitorScope {
    RecordingTaskMonitor& monitor = RecordingTaskMonitor::install();
    ~MonitorScope() { TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor()); }
};

// A constructor that only says which kind of machine it stands for; it must never run.
class StandInConstructor : public MachineConstructor {
public:
    StandInConstructor(std::string label, Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                       std::vector<MachineConstructorPtr> const& dependencies)
        : MachineConstructor(compiler, id, process, false, true, dependencies), label_(std::move(label))
    {}

    std::string const& label() const { return label_; }
    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << label_; }

protected:
    MachinePtr internal_construct(Task*) override { panic("A stand-in constructor ran."); }

private:
    std::string label_;
};

inline std::vector<MachineConstructorPtr> values(std::unique_ptr<LeafTable> const& table)
{
    std::vector<MachineConstructorPtr> result;
    for (auto const& entry : *table)
        result.push_back(entry.second);
    return result;
}

// The standard factory, with stand-ins for the high-level, mixed-level and recursive high-level constructors.
class StandInFactory : public MachineConstructorFactory {
public:
    Kind kind() const override { return 0; }
    MachineConstructorPtr new_compressed_constructor(Compiler const& compiler, unsigned int id,
                                                     boost::intrusive_ptr<Compression> const& compression,
                                                     SemanticModel model, MachineConstructorPtr const& inner,
                                                     bool flag) const override
    {
        return standard().new_compressed_constructor(compiler, id, compression, model, inner, flag);
    }
    MachineConstructorPtr new_finalising_constructor(Compiler const& compiler, unsigned int id,
                                                     MachineConstructorPtr const& inner) const override
    {
        return standard().new_finalising_constructor(compiler, id, inner);
    }
    MachineConstructorPtr new_high_level_constructor(
        Compiler const& compiler, unsigned int id, ProcessPtr const& process,
        std::vector<MachineConstructorPtr> const& components) const override
    {
        return new StandInConstructor("high-level", compiler, id, process, components);
    }
    MachineConstructorPtr new_low_level_constructor(Compiler const& compiler, unsigned int id,
                                                    ProcessPtr const& process) const override
    {
        return standard().new_low_level_constructor(compiler, id, process);
    }
    MachineConstructorPtr new_mixed_level_constructor(Compiler const& compiler, unsigned int id,
                                                      ProcessPtr const& process,
                                                      std::unique_ptr<LeafTable>& leaves) const override
    {
        std::unique_ptr<LeafTable> const taken = std::move(leaves);
        return new StandInConstructor("mixed-level", compiler, id, process, values(taken));
    }
    MachineConstructorPtr new_pre_existing_machine_constructor(Compiler const& compiler, unsigned int id,
                                                               ProcessPtr const& process,
                                                               MachinePtr const& machine) const override
    {
        return standard().new_pre_existing_machine_constructor(compiler, id, process, machine);
    }
    MachineConstructorPtr new_recursive_high_level_constructor(Compiler const& compiler, unsigned int id,
                                                               ProcessPtr const& process,
                                                               std::unique_ptr<LeafTable>& leaves) const override
    {
        std::unique_ptr<LeafTable> const taken = std::move(leaves);
        return new StandInConstructor("recursive high-level", compiler, id, process, values(taken));
    }

private:
    static MachineConstructorFactory const& standard() { return StandardMachineConstructorFactory::instance(); }
};

// A session, a compiler over it for FD, and names by word.
class CompilerFixture {
public:
    CompilerFixture() : compiler_(session_, FD, nullptr, nullptr) {}

    TestSession& session() { return session_; }
    Compiler& compiler() { return compiler_; }
    unsigned int id(std::string const& word) { return session_.compile_proc_name(word_name(word)); }
    ProcessPtr named(std::string const& word) { return new NamedProcess(id(word)); }
    void define(std::string const& word, CompilableProcessPtr const& definition)
    {
        compiler_.add_named_process(id(word), definition);
    }
    std::string printed(SessionPrintable const& printable) { return printable.to_string(&session_, false); }

private:
    TestSession session_;
    Compiler compiler_;
};

} // namespace Corvane::ProcessCompiler::Testing
