#pragma once

// The base of every machine constructor: a job of the compilation's job
// scheduler that builds one machine for one process, from the machines of the
// constructors it depends on, and registers the result with the session so
// that later compilations can reuse it. The concrete constructors are in the
// files beside this one; the strategy generator makes them through the
// compiler's constructor factory.

#include <memory>
#include <vector>

#include "compiler/machine_constructor_factory.h"
#include "compiler/machine_type.h"
#include "lts/machine.h"
#include "processes/process.h"
#include "runtime/job.h"
#include "sessions/session.h"

namespace Corvane {
class Task;
}

namespace Corvane::ProcessCompiler {

class Compiler;

// Shared through intrusive pointers by the strategy generator, the scheduler
// and the constructors that depend on it. Set up on the compiler's thread
// before it is scheduled; then executed once, on one scheduler thread, which
// alone writes its fields. Dependants read the constructed machine after the
// scheduler saw this job finish.
class MachineConstructor : public ParallelExecution::Job, public SessionPrintable {
public:
    MachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& root_process, bool model_dependent,
                       bool prioritise_safe, std::vector<MachineConstructorPtr> const& dependencies);
    // The dependencies are the table's constructors, in its iteration order.
    MachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& root_process, bool model_dependent,
                       bool prioritise_safe, LeafTable const& dependencies);

    // Builds the machine unless it exists, under a task of its own when
    // create_task says so, and registers it while "compiler.reuse_machines" is
    // on. A cancelled construction finishes its task and tells the compiler
    // before the CancelledException goes on.
    void execute() override;

    virtual MachineType machine_type() const = 0;
    // Whether the machine should be compressed before it becomes a component
    // of a high-level machine.
    virtual bool needs_leaf_compression() const = 0;
    // Whether the process can instead be explored as states of an enclosing explicit machine.
    virtual bool is_low_level_constructible() const = 0;

    unsigned int constructor_id() const { return id_; }
    unsigned int root_process_name() const { return root_process_name_; }
    void set_root_process_name(unsigned int name) { root_process_name_ = name; }
    ProcessPtr const& root_process() const { return root_process_; }
    std::vector<MachineConstructorPtr> const& constructor_dependencies() const { return dependencies_; }
    bool is_model_dependent() const { return model_dependent_; }
    bool is_prioritise_safe() const { return prioritise_safe_; }
    // Null until the constructor has run.
    MachinePtr const& constructed_machine() const { return constructed_machine_; }

protected:
    // The machine; task is null when create_task is false.
    virtual MachinePtr internal_construct(Task* task) = 0;
    // Registers the machine with the session under the root process (for a
    // named process, the name's definition) and the root process name.
    virtual void register_machine(MachinePtr const& machine);
    virtual bool create_task() const { return true; }

    Compiler const& compiler() const { return compiler_; }
    Session& session() const;
    // Which states of the machine stand for named processes; handed to the session on registration.
    std::unique_ptr<Session::NodeNames>& node_names() { return node_names_; }
    void set_flags(bool model_dependent, bool prioritise_safe)
    {
        model_dependent_ = model_dependent;
        prioritise_safe_ = prioritise_safe;
    }
    void set_root_process(ProcessPtr const& process) { root_process_ = process; }
    // Model dependent when any dependency is, prioritise safe when every one
    // is: the flags of a machine built over the dependencies' machines.
    void take_flags_from_dependencies();
    // The label and the constructor number and ":" on a line of their own; then the indentation is raised by 4.
    void print_heading(SessionPrinter& printer, char const* label) const;
    // "Root Process: " and the root process, on a line of its own.
    void print_root_process(SessionPrinter& printer) const;
    // "true" or "false" after the label, on a line of its own.
    static void print_flag(SessionPrinter& printer, char const* label, bool value);
    // "Semantic Model Dependent: " and "Prioritise Safe: " with their flags, a line each.
    void print_flags(SessionPrinter& printer) const;
    // The whole text of a machine built over a leaf table: the heading, the
    // root process, the flags, then "High-Level Components:" and one line
    // further indented per leaf: its constructor's number, ": " and the leaf.
    void print_with_leaves(SessionPrinter& printer, char const* label, LeafTable const& leaves) const;

private:
    void add_dependencies(std::vector<MachineConstructorPtr> const& dependencies);

    Compiler const& compiler_;
    std::vector<MachineConstructorPtr> dependencies_;
    unsigned int root_process_name_ = 0;
    ProcessPtr root_process_;
    unsigned int id_;
    std::unique_ptr<Session::NodeNames> node_names_;
    bool model_dependent_;
    bool prioritise_safe_;
    MachinePtr constructed_machine_;
};

} // namespace Corvane::ProcessCompiler
