#pragma once

// A compiler assertion: one assertion of a loaded script, kept as the session
// read it (where it stands and how it reads) until it is compiled into an
// engine assertion. This file holds the base every assertion kind derives from.

#include <cstdint>
#include <string>

#include "pretty_printer/pretty_printer.h"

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
// location are read-only and safe on any thread.
class Assertion : public Located, public PrettyPrinter::PrettyPrintable<PrettyPrinter::NullState> {
public:
    using Printer = PrettyPrinter::PrettyPrinter<PrettyPrinter::NullState>;

    Assertion(Session& session, std::string const& source_location, std::string text)
        : Located(source_location), session_(session), text_(std::move(text))
    {
    }

    virtual std::uint8_t kind() const = 0;
    // The assertion as written in the script.
    Printer& pretty_print(Printer& printer) const override { return printer << text_; }

    Session& session() const { return session_; }

private:
    Session& session_;
    std::string text_;
};

} // namespace Corvane::ProcessCompiler
