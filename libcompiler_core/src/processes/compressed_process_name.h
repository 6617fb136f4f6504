#pragma once

// The process name under which the compiler registers the machine of a
// compressed process, so that users see normal(P) for the normalised machine
// of P. It keeps the compression's printed text and kind, not the compression.

#include <cstdint>
#include <string>

#include "compressions/compression.h"
#include "processes/event.h"

namespace Corvane::ProcessCompiler {

class Session;

// Interned by the session like every process name. Immutable once made: any
// thread may compare, hash or print it.
class CompressedProcessName : public ProcessName {
public:
    // inner_name is the compressed process's name id, 0 when it has none.
    CompressedProcessName(unsigned int inner_name, Session const& session, CompressionPtr const& compression);

    unsigned int inner_name() const { return inner_name_; }
    std::string const& text() const { return text_; }

    std::uint8_t kind() const override { return 1; }
    // Equal kind, text and inner name: names of compressions that differ only
    // in their parameters (two prioritise orders, two watchdog alphabets) differ.
    bool operator==(ProcessName const& other) const override;
    bool operator!=(ProcessName const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    std::string text_;
    Compression::Kind compression_kind_;
    unsigned int inner_name_;
};

} // namespace Corvane::ProcessCompiler
