#pragma once

// Compiler errors: everything that goes wrong while a script is loaded or
// compiled and that a user must be told about. They are not standard
// exceptions: front ends catch them by type, and each prints itself through a
// printer over the session that raised it, so that processes, names and
// compressions appear in the script's own notation. This file holds the bases
// and the errors of the compiler core; other errors derive from them where they
// are raised.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/semantic_model.h"
#include "compressions/compression.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class Assertion;

// Thrown by value and caught by type; holds what it names, so it stays printable
// after the compilation that raised it (as long as the session lives).
class CompilerError : public SessionPrintable {};

// An error at a place in the script: the location, then the error indented.
class LocatedError : public CompilerError {
public:
    explicit LocatedError(std::string location) : location_(std::move(location)) {}

    std::string const& source_location() const { return location_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    virtual void pretty_print_error(SessionPrinter& printer) const = 0;

private:
    std::string location_;
};

// A message made elsewhere, printed unchanged.
class PreFormattedError : public CompilerError {
public:
    explicit PreFormattedError(std::string text) : text_(std::move(text)) {}

    std::string const& text() const { return text_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << text_; }

private:
    std::string text_;
};

class UnsupportedSemanticModelError : public CompilerError {
public:
    explicit UnsupportedSemanticModelError(SemanticModel model) : model_(model) {}

    SemanticModel model() const { return model_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    SemanticModel model_;
};

class UnsupportedSemanticModelForAssertionError : public LocatedError {
public:
    UnsupportedSemanticModelForAssertionError(SemanticModel model, Assertion const& assertion);

    void pretty_print_error(SessionPrinter& printer) const override;

private:
    SemanticModel model_;
    std::string assertion_text_;
};

class UnsupportedSemanticModelForCompressionError : public CompilerError {
public:
    // Name 0: the compression was not used in a named process.
    UnsupportedSemanticModelForCompressionError(SemanticModel model, CompressionPtr const& compression,
                                                unsigned int process_name)
        : model_(model), compression_(compression), process_name_(process_name)
    {}

    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    SemanticModel model_;
    CompressionPtr compression_;
    unsigned int process_name_;
};

// A recursion through an operator that does not allow one.
class DisallowedRecursionError : public CompilerError {
public:
    // A process-name id (0 for none) with its processes, bottom to top.
    using Frame = std::pair<unsigned int, std::vector<ProcessPtr>>;

    // At least one frame; the last frame and every frame without a name hold a process.
    explicit DisallowedRecursionError(std::vector<Frame> const& operator_stack) : operator_stack_(operator_stack) {}

    std::vector<Frame> const& operator_stack() const { return operator_stack_; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    std::vector<Frame> operator_stack_;
};

} // namespace Corvane::ProcessCompiler
