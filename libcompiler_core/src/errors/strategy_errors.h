#pragma once

// The compiler errors an assertion strategy raises for an assertion it cannot
// check: an assertion of a kind it does not handle, a compiled machine it
// cannot use, and a semantic model it does not support. Each stands at the
// assertion's place in the script.

#include "errors/compiler_error.h"
#include "lts/machine.h"

namespace Corvane::ProcessCompiler {

class AssertionStrategy;

// Thrown by value. The strategy and the assertion must outlive the error.
class UnsupportedAssertionForStrategyError : public LocatedError {
public:
    UnsupportedAssertionForStrategyError(AssertionStrategy const& strategy, Assertion const& assertion);

    void pretty_print_error(SessionPrinter& printer) const override;

private:
    AssertionStrategy const* strategy_;
    Assertion const* assertion_;
};

// Thrown by value. The strategy and the assertion must outlive the error.
class UnsupportedMachineForStrategyError : public LocatedError {
public:
    UnsupportedMachineForStrategyError(AssertionStrategy const& strategy, Assertion const& assertion,
                                       MachinePtr const& machine);

    void pretty_print_error(SessionPrinter& printer) const override;

private:
    AssertionStrategy const* strategy_;
    Assertion const* assertion_;
    MachinePtr machine_;
};

// Thrown by value. The strategy and the assertion must outlive the error.
class UnsupportedSemanticModelForAssertionWithStrategyError : public LocatedError {
public:
    UnsupportedSemanticModelForAssertionWithStrategyError(AssertionStrategy const& strategy, Assertion const& assertion,
                                                          SemanticModel model);

    void pretty_print_error(SessionPrinter& printer) const override;

private:
    AssertionStrategy const* strategy_;
    Assertion const* assertion_;
    SemanticModel model_;
};

} // namespace Corvane::ProcessCompiler
