/*
 * Turns one evaluator value into one compiler process per expansion. expand() takes the context's
 * lock, because the processes of a context share one session thread; expand_locked() then asks the
 * bridge for the outermost operator, next for its operand handles, and wraps each handle in a new
 * unexpanded LazyCSPProcess. An ordinary operator receives these as arguments, while a named call
 * has its body expanded at once and bound in the context.
 */
#include "cspm/lazy_csp_process.h"

#include <cstdlib>
#include <string>

#include "errors/compiler_error.h"
#include "lts/fixed_array.h"
#include "processes/named_process.h"
#include "runtime/cancellation.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

// The operand handles the bridge handed out; those not taken over are released with the array.
class OperandHandles {
public:
    OperandHandles() = default;
    OperandHandles(OperandHandles const&) = delete;
    OperandHandles& operator=(OperandHandles const&) = delete;
    ~OperandHandles()
    {
        // With three handles and only handle 0 taken, taken_ is 1 and handles 1 and 2 are released
        // here. The array goes back through std::free, so the bridge must allocate it with the C
        // allocator; a null array is fine.
        for (std::uint32_t i = taken_; i < count_; ++i)
            cspm_free_stable_pointer(handles_[i]);
        std::free(handles_);
    }

    cspm_handle** array() { return &handles_; }
    std::uint32_t* count() { return &count_; }
    std::uint32_t size() const { return count_; }
    // Handle i, which the caller takes over; handles are taken in order.
    cspm_handle take(std::uint32_t i)
    {
        // Taking handle 2 first would mark 0 and 1 as taken as well, and the destructor would then
        // leave them unreleased.
        taken_ = i + 1;
        return handles_[i];
    }

private:
    cspm_handle* handles_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t taken_ = 0;
};

void throw_if_cancelled(Canceller* canceller)
{
    if (canceller)
        canceller->throw_if_cancelled();
}

} // namespace

LazyCSPProcess::Context::Context(CSPSession& session, Canceller* canceller)
    : LazyProcess::Context(canceller), session_(session), thread_(session.new_threaded_session())
{}

LazyCSPProcess::LazyCSPProcess(Context& context, cspm_handle handle) : LazyProcess(context), handle_(handle)
{}

LazyCSPProcess::~LazyCSPProcess()
{
    cspm_free_stable_pointer(handle_);
}

ProcessPtr LazyCSPProcess::clone(bool) const
{
    // Each process releases its handle when it dies, so sharing handle_ with the copy would
    // release it twice.
    return new LazyCSPProcess(csp_context(), cspm_clone_stable_pointer(handle_));
}

ProcessPtr LazyCSPProcess::expand() const
{
    std::lock_guard lock(csp_context().expansion_mutex_);
    return expand_locked();
}

ProcessPtr LazyCSPProcess::expand_locked() const
{
    Context& context = csp_context();
    cspm_handle thread = context.thread_->handle();
    Canceller* canceller = context.canceller();
    void* made = nullptr;
    if (cspm_session_thread_construct_process_top_level(thread, &context.session_, handle_, canceller, &made) != 0)
        context.thread_->throw_current_error();
    ProcessPtr process(static_cast<Process*>(made));
    throw_if_cancelled(canceller);

    OperandHandles operands;
    if (cspm_session_thread_process_get_arguments(thread, handle_, canceller, operands.array(), operands.count()) != 0)
        context.thread_->throw_current_error();
    FixedArray<ProcessPtr> arguments(operands.size());
    for (std::uint32_t i = 0; i < operands.size(); ++i)
        arguments[i] = new LazyCSPProcess(context, operands.take(i));
    // Tested before the null check, so a cancelled run that yielded no process ends as a
    // cancellation and not as an evaluator error.
    throw_if_cancelled(canceller);
    if (!process)
        throw PreFormattedError("The evaluator made no process");

    // The cast below is unchecked: a process of another kind than NamedProcessKind must be a
    // CompilableProcess.
    if (process->kind() != NamedProcessKind) {
        static_cast<CompilableProcess&>(*process).set_arguments(arguments);
        return process;
    }
    // A call: its one operand is the name's body, expanded now (under the lock already held) and bound
    // to the name in the context; the named process itself takes no operands.
    if (arguments.size() != 1)
        throw PreFormattedError("A call of a named process has one operand, not " + std::to_string(arguments.size()));
    // expand() would lock expansion_mutex_ a second time on this thread, which std::mutex does not
    // allow. The cast holds because the loop above made the argument as a LazyCSPProcess.
    ProcessPtr body = static_cast<LazyCSPProcess const&>(*arguments[0]).expand_locked();
    auto* compilable = dynamic_cast<CompilableProcess*>(body.get());
    if (!compilable)
        throw PreFormattedError("The body of a named process is no compilable process");
    context.add_named_lazy_process(static_cast<NamedProcess const&>(*process).name(), CompilableProcessPtr(compilable));
    return process;
}

} // namespace Corvane::ProcessCompiler::CSP
