#pragma once

// A process whose tree is built only when somebody first asks about it, and
// the context whose table resolves the named processes inside the trees that
// such expansions build. The script's session supplies the expansion.

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "processes/process.h"

namespace Corvane {
class Canceller;
}

namespace Corvane::ProcessCompiler {

// Shared through intrusive pointers. Any thread may ask any question at any
// time: the first question expands the process under its own mutex, exactly
// once, while other askers wait; all then see the same expanded process. An
// expansion may expand other lazy processes, never its own.
class LazyProcess : public Process {
public:
    // The named processes that the expansions of one evaluation bind, and the
    // source through which the trees they build resolve names. Made by the
    // evaluation and outliving every process that belongs to it; any thread
    // may bind and look up names, under its own mutex.
    class Context : public NamedProcessSource {
    public:
        explicit Context(Canceller* canceller) : canceller_(canceller) {}

        // Polled by the expansions that belong to the context; may be null.
        Canceller* canceller() const { return canceller_.load(); }
        void set_canceller(Canceller* canceller) { canceller_.store(canceller); }

        // The first binding of a name stays; later ones are ignored.
        void add_named_lazy_process(unsigned int name, CompilableProcessPtr const& process);
        // Null for a name that is not bound.
        ProcessPtr process_for_name(unsigned int name) const override;

    private:
        mutable std::mutex mutex_;
        std::unordered_map<unsigned int, CompilableProcessPtr> named_processes_{10};
        std::atomic<Canceller*> canceller_;
    };

    explicit LazyProcess(Context& context) : context_(context) {}

    Context& context() const { return context_; }
    // Expands the process unless that has been done. An exception from the
    // expansion reaches the caller and leaves the process unexpanded.
    void ensure_expanded() const;
    // The expanded process, expanding it first when needed.
    ProcessPtr const& inner_process() const;

    std::uint8_t kind() const override { return LazyProcessKind; }
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    // Equal only to a lazy process of the same context whose expansion is equal.
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override;
    bool pretty_print_is_same_operator(Process const& other) const override;

protected:
    // Builds the process's tree; called at most once per successful expansion.
    virtual ProcessPtr expand() const = 0;

private:
    Context& context_;
    mutable std::mutex mutex_;
    // Set once, under the mutex; published when it is not null, after which it never changes.
    mutable ProcessPtr expanded_;
    mutable std::atomic<bool> published_{false};
};

} // namespace Corvane::ProcessCompiler
