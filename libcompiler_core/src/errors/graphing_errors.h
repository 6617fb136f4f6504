#pragma once

// The compiler errors the process graph raises beside a disallowed recursion
// (compiler_error.h): an immediate recursion, which could unfold for ever
// without an event, and a prioritised process that uses a compression
// prioritise must not see.

#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler {

// Thrown by value; holds the processes it names.
class ImmediateRecursionError : public CompilerError {
public:
    using Frame = DisallowedRecursionError::Frame;

    // The first frame is the name that recurses, the last the innermost name reached.
    explicit ImmediateRecursionError(std::vector<Frame> chain) : chain_(std::move(chain)) {}

    std::vector<Frame> const& chain() const { return chain_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    std::vector<Frame> chain_;
};

// An immediate recursion met while the transitions of a process were being
// found (with the immediate-recursion check on, the process graph refuses it
// first): a name's transitions depend on themselves with no event before the
// recursion, so they could never be found. Printed as the check prints the chain, under the
// place of the first name's definition when the session knows it. Each frame
// holds the name's definition.
class UnguardedRecursionError : public ImmediateRecursionError {
public:
    using ImmediateRecursionError::ImmediateRecursionError;

    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
};

// Thrown by value; holds the processes it names.
class DisallowedPrioritiseError : public CompilerError {
public:
    // The prioritised process calls the name, which is not safe to prioritise.
    DisallowedPrioritiseError(ProcessPtr prioritised, unsigned int name)
        : prioritised_(std::move(prioritised)), name_(name)
    {}
    // The prioritised process holds the compressed process, whose compression is not safe to prioritise.
    DisallowedPrioritiseError(ProcessPtr prioritised, ProcessPtr compressed)
        : prioritised_(std::move(prioritised)), compressed_(std::move(compressed))
    {}

    ProcessPtr const& prioritised_process() const { return prioritised_; }
    ProcessPtr const& compressed_process() const { return compressed_; }
    unsigned int process_name() const { return name_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    ProcessPtr prioritised_;
    ProcessPtr compressed_;
    unsigned int name_ = 0;
};

} // namespace Corvane::ProcessCompiler

namespace Corvane::ProcessCompiler {

// A lazily expanded process reached the compiler: its named processes belong
// to the expansion's context, not to the compilation, so it cannot become a
// machine. Thrown by value; holds the process.
class LazyProcessCompilationError : public CompilerError {
public:
    explicit LazyProcessCompilationError(ProcessPtr process) : process_(std::move(process)) {}

    ProcessPtr const& process() const { return process_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    ProcessPtr process_;
};

} // namespace Corvane::ProcessCompiler
