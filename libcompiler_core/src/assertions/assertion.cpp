/*
 * Caches the engine assertion under a mutex held throughout internal_compile, which therefore must
 * not call compile on the same assertion.
 */
#include "assertions/assertion.h"

namespace Corvane::ProcessCompiler {

boost::intrusive_ptr<Corvane::Assertion> Assertion::compile(Task* task, Canceller* canceller)
{
    std::lock_guard<std::mutex> const lock(compile_mutex_);
    if (!compiled_)
        compiled_ = internal_compile(task, canceller);
    return compiled_;
}

} // namespace Corvane::ProcessCompiler
