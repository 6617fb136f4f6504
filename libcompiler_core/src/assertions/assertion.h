#pragma once

// A compiler assertion: one assertion of a loaded script, kept as the session
// read it (where it stands and how it reads) until it is compiled into an
// engine assertion. This file holds the base every assertion kind derives from:
// its place, its text and the compile-once protocol; each kind says how it is
// compiled.

#include <cstdint>
#include <mutex>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "pretty_printer/pretty_printer.h"
#include "refinement/assertion.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::ProcessCompiler {

class Session;

// Something that stands at a place in a script.
class Located {
public:
    explicit Located(std::string source_location) : source_location_(std::move(source_location)) {}
    virtual ~Located() = default;

    virtual std::string const& source_location() const { return source_location_; }

private:
    std::string source_location_;
};

// One owner: the session, or the assertion that wraps it. Printing and the
// location are read-only and safe on any thread; compile serialises its callers.
class Assertion : public Located, public PrettyPrinter::PrettyPrintable<PrettyPrinter::NullState> {
public:
    using Printer = PrettyPrinter::PrettyPrinter<PrettyPrinter::NullState>;

    Assertion(Session& session, std::string const& source_location, std::string text)
        : Located(source_location), session_(session), text_(std::move(text))
    {}

    virtual std::uint8_t kind() const = 0;
    // The assertion as written in the script.
    Printer& pretty_print(Printer& printer) const override { return printer << text_; }

    Session& session() const { return session_; }

    // The engine assertion, compiled on the first call (under the task, which
    // may be null) and the same one afterwards. A compile that throws leaves
    // nothing behind, so the next call starts again. Throws CompilerError or
    // CancelledException.
    boost::intrusive_ptr<Corvane::Assertion> compile(Task* task, Canceller* canceller);

protected:
    virtual boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task* task, Canceller* canceller) = 0;

private:
    Session& session_;
    std::string text_;
    std::mutex compile_mutex_;
    boost::intrusive_ptr<Corvane::Assertion> compiled_;
};

} // namespace Corvane::ProcessCompiler
