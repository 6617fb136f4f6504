#pragma once
// A process of a CSPM script that the evaluator bridge converts one operator at a time: only when the
// compiler first asks it a question does it have the bridge make the compiler object of its outermost
// operator, whose operands are again lazily expanded processes. A call of a named process expands to the
// session's named process, and the call's body is bound to the name in the context, through which the
// compiler resolves names. So process trees far larger than the compiler ever explores are built only
// as far as it looks.
#include <memory>
#include <mutex>

#include "cspm/csp_session.h"
#include "cspm/flat_interface.h"
#include "processes/lazy_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers, as every process; any thread may ask it questions (LazyProcess
// expands it once). Owns its handle of the process value.
class LazyCSPProcess : public LazyProcess {
public:
    // The lazy CSP processes of one evaluation: one thread handle of the session, which every expansion
    // uses in turn under the context's expansion lock. Made by the evaluation (owned by its caller) and
    // outliving every process that belongs to it and every tree that resolves names through it.
    class Context : public LazyProcess::Context {
    public:
        Context(CSPSession& session, Canceller* canceller);

        CSPSession& session() const { return session_; }
        CSPSession::ThreadedSession const& thread() const { return *thread_; }

    private:
        friend class LazyCSPProcess;

        std::mutex expansion_mutex_;
        CSPSession& session_;
        std::unique_ptr<CSPSession::ThreadedSession> thread_;
    };

    // Takes over `handle`.
    LazyCSPProcess(Context& context, cspm_handle handle);
    ~LazyCSPProcess() override;

    // A new lazy process over the same value (a handle of its own) and context; the flag is not read.
    ProcessPtr clone(bool deep) const override;

protected:
    ProcessPtr expand() const override;

private:
    Context& csp_context() const { return static_cast<Context&>(context()); }
    // The expansion proper; the caller holds the context's expansion lock.
    ProcessPtr expand_locked() const;

    cspm_handle handle_;
};

} // namespace Corvane::ProcessCompiler::CSP
