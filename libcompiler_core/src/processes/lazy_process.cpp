/*
 * Delays building a process until a question needs its tree, then forwards the question to the
 * result. Each forwarding method goes through inner_process, which calls ensure_expanded, so
 * asking for a hash or printing can trigger the expansion. The context separately keeps the table
 * that resolves names inside such trees.
 */
#include "processes/lazy_process.h"

#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

void LazyProcess::Context::add_named_lazy_process(unsigned int name, CompilableProcessPtr const& process)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    // try_emplace keeps an existing entry: binding 4 to P and then to Q leaves P.
    named_processes_.try_emplace(name, process);
}

ProcessPtr LazyProcess::Context::process_for_name(unsigned int name) const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    auto const found = named_processes_.find(name);
    // The pointer is copied while the lock is held, so the caller owns its own reference.
    return found == named_processes_.end() ? ProcessPtr() : ProcessPtr(found->second);
}

void LazyProcess::ensure_expanded() const
{
    // Fast path without the mutex; the acquire pairs with the release below, making the finished
    // tree visible.
    if (published_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> const lock(mutex_);
    // Another thread may have expanded it while this one waited for the lock.
    if (expanded_)
        return;
    // If expand throws, nothing is stored and the guard unlocks, so the next asker tries again. A
    // null result is not published either.
    expanded_ = expand();
    if (expanded_)
        published_.store(true, std::memory_order_release);
}

ProcessPtr const& LazyProcess::inner_process() const
{
    ensure_expanded();
    if (!published_.load(std::memory_order_acquire))
        panic("A lazy process expanded to no process.");
    // Returning a reference without the lock is sound because expanded_ no longer changes once
    // published.
    return expanded_;
}

bool LazyProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    return inner_process()->visit_transitions(source, visitor);
}

std::unique_ptr<Process::Formats> LazyProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    return inner_process()->high_level_formats(alphabets);
}

bool LazyProcess::operator==(Process const& other) const
{
    if (other.kind() != LazyProcessKind)
        return false;
    auto const& lazy = static_cast<LazyProcess const&>(other);
    // Contexts are compared by address first, so processes of different contexts are unequal
    // without either being expanded.
    return &lazy.context_ == &context_ && *lazy.inner_process() == *inner_process();
}

std::uint64_t LazyProcess::hash_code() const
{
    return inner_process()->hash_code();
}

SessionPrinter& LazyProcess::pretty_print(SessionPrinter& printer) const
{
    return inner_process()->pretty_print(printer);
}

void LazyProcess::pretty_print_operator(SessionPrinter& printer) const
{
    inner_process()->pretty_print_operator(printer);
}

void LazyProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    inner_process()->pretty_print_operator_description(printer);
}

PrintingInformation LazyProcess::pretty_print_information() const
{
    return inner_process()->pretty_print_information();
}

bool LazyProcess::pretty_print_is_same_operator(Process const& other) const
{
    return inner_process()->pretty_print_is_same_operator(other);
}

} // namespace Corvane::ProcessCompiler
