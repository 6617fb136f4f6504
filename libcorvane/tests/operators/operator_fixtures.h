#pragma once

// Helpers for operator tests: random explicit machines with acceptances and
// divergence marks, independent toggles as a high-level machine, a task
// monitor that records task names and status lines, and a worker count set
// for one test.

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../high_level_machines/high_level_fixtures.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "runtime/options.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"

namespace Corvane::Testing {

// (event, target) pairs, in the order an accessor's after cursor gives them.
using Moves = std::vector<std::pair<unsigned int, unsigned int>>;

// The transitions of an explicit state of a machine, read through an accessor.
inline Moves moves_of(Machine const& machine, unsigned int state)
{
    auto accessor = machine.new_accessor(Machine::transitions_property);
    IntNode node(state);
    accessor->setup_for_node(node);
    return walk(*accessor);
}

// The shape of a random explicit machine: events 1 (tau) to events + 1.
struct RandomShape {
    unsigned int states;
    unsigned int events;
    unsigned int transitions_per_state;
};

// Random transitions; each state gets one to three random acceptances (over
// its initials, so that they are sensible), and a quarter are marked divergent.
inline boost::intrusive_ptr<EnumeratedMachineWithDivergences> random_labelled_machine(std::mt19937& random,
                                                                                      RandomShape const& shape)
{
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    std::uniform_int_distribution<unsigned int> state(0, shape.states - 1);
    std::uniform_int_distribution<unsigned int> event(TAU, TAU + shape.events);
    std::uniform_int_distribution<unsigned int> degree(0, shape.transitions_per_state);
    std::uniform_int_distribution<unsigned int> sets(1, 3);
    std::bernoulli_distribution coin(0.5);
    std::bernoulli_distribution divergent(0.25);
    for (unsigned int s = 0; s < shape.states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < shape.states; ++s) {
        for (unsigned int d = degree(random); d > 0; --d)
            machine->add_transition(s, event(random), state(random));
        std::vector<boost::shared_ptr<BitSet>> acceptances;
        for (unsigned int k = sets(random); k > 0; --k) {
            boost::shared_ptr<BitSet> set(new BitSet());
            for (unsigned int e = TAU + 1; e <= TAU + shape.events; ++e)
                if (coin(random))
                    set->insert(e);
            acceptances.push_back(set);
        }
        minimise_acceptance_set(acceptances);
        machine->add_min_acceptances(s, acceptances);
        if (divergent(random))
            machine->mark_as_divergent(s);
    }
    machine->finalise();
    return machine;
}

// A random machine without labels: its acceptances are its stable states'
// initials and its divergence is reaching a tau cycle.
inline boost::intrusive_ptr<MutableEnumeratedMachine> random_plain_machine(std::mt19937& random,
                                                                           RandomShape const& shape)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    std::uniform_int_distribution<unsigned int> state(0, shape.states - 1);
    std::uniform_int_distribution<unsigned int> event(TAU, TAU + shape.events);
    std::uniform_int_distribution<unsigned int> degree(0, shape.transitions_per_state);
    for (unsigned int s = 0; s < shape.states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < shape.states; ++s)
        for (unsigned int d = degree(random); d > 0; --d)
            machine->add_transition(s, event(random), state(random));
    machine->finalise();
    return machine;
}

// A machine of the given size whose transitions lead a state or two on, so
// that its subset construction meets many sets: each state has one or two
// transitions on two events or, one time in eight, tau. In labelled machines
// each state has acceptances over its initials and one in twenty is marked.
inline MachinePtr local_random_machine(std::mt19937& random, unsigned int states, bool labelled)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> plain_machine(new MutableEnumeratedMachine());
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> labelled_machine(new EnumeratedMachineWithDivergences());
    MutableEnumeratedMachine& machine = labelled ? *labelled_machine : *plain_machine;
    for (unsigned int s = 0; s < states; ++s)
        machine.create_node();
    for (unsigned int s = 0; s < states; ++s) {
        BitSet initials;
        for (unsigned int k = 1 + random() % 2; k > 0; --k) {
            unsigned int const event = random() % 8 == 0 ? TAU : a + static_cast<unsigned int>(random() % 2);
            machine.add_transition(s, event, (s + 1 + static_cast<unsigned int>(random() % 2)) % states);
            initials.insert(event);
        }
        if (!labelled)
            continue;
        std::vector<boost::shared_ptr<BitSet>> acceptances{boost::shared_ptr<BitSet>(new BitSet(initials))};
        if (random() % 3 == 0)
            acceptances.push_back(boost::shared_ptr<BitSet>(new BitSet{a + static_cast<unsigned int>(random() % 2)}));
        minimise_acceptance_set(acceptances);
        labelled_machine->add_min_acceptances(s, acceptances);
        if (random() % 20 == 0)
            labelled_machine->mark_as_divergent(s);
    }
    machine.finalise();
    return labelled ? MachinePtr(labelled_machine) : MachinePtr(plain_machine);
}

// N leaves of two states, each toggled by its own event (2, 3, ...), run side
// by side: 2^N states. Idle leaves of two states, which no rule moves, only
// make the nodes larger.
inline HighLevelMachinePtr independent_toggles(unsigned int leaves, unsigned int idle = 0)
{
    MachineList components;
    std::vector<std::uint32_t> indices;
    std::vector<HLM::UnCompiledRule> rules;
    for (unsigned int i = 0; i < leaves + idle; ++i) {
        unsigned int const event = 2 + i;
        components.push_back(finalised({{0, event, 1}, {1, event, 0}}));
        indices.push_back(i);
        if (i < leaves)
            rules.push_back(uncompiled_rule(event, 0, {{i, event}}));
    }
    HighLevelMachinePtr machine = high_level(components, {uncompiled_format(indices, rules)});
    machine->compile(nullptr, nullptr);
    return machine;
}

// Records the name and every status line of each task, then frees the task
// as the silent monitor does. Installed for the lifetime of the object.
class RecordingTaskMonitor : public TaskMonitor {
public:
    struct Record {
        std::string name;
        std::string parent;
        std::vector<std::string> status_lines;
        std::vector<double> progress;
    };

    RecordingTaskMonitor() = default;

    void task_added(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Task* parent = task->get_parent();
        records_.push_back({task->get_name(), parent == nullptr ? std::string() : parent->get_name(), {}, {}});
        index_[task] = records_.size() - 1;
    }
    void task_finished(Task* task) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            index_.erase(task);
        }
        delete task;
    }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_[index_.at(task)].progress.push_back(task->get_progress());
    }
    void task_status_line_updated(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_[index_.at(task)].status_lines.push_back(task->get_status_line());
    }

    std::vector<Record> records() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
    std::map<Task*, std::size_t> index_;
};

// Sets the option "refinement.bfs.workers" for as long as it lives.
class WorkerCount {
public:
    explicit WorkerCount(unsigned int count)
    {
        if (!Options::set_value("refinement.bfs.workers", std::to_string(count)).empty())
            throw std::invalid_argument("worker count " + std::to_string(count));
    }
    ~WorkerCount() { Options::reset_value("refinement.bfs.workers"); }
    WorkerCount(WorkerCount const&) = delete;
    WorkerCount& operator=(WorkerCount const&) = delete;
};

// Installs a recording monitor for one test and puts a silent one back afterwards.
class RecordedTasks {
public:
    RecordedTasks() : monitor_(new RecordingTaskMonitor()) { TaskMonitor::set_shared_task_monitor(monitor_); }
    ~RecordedTasks() { TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor()); }
    std::vector<RecordingTaskMonitor::Record> records() const { return monitor_->records(); }

private:
    RecordingTaskMonitor* monitor_;
};

} // namespace Corvane::Testing
