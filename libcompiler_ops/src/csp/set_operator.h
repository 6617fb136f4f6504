#pragma once

// The base of the operators defined by one event set (generalised parallel,
// hiding, projection, exception, synchronising choice and interrupt): the set,
// equality and hash over it, and its printing as a symbol around the set.

#include <cstdint>

#include "lts/bit_set.h"
#include "csp/static_operator.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made (apart from the hash cache), so any thread may use it;
// the state of a visit is local to the call.
class SetOperator : public StaticOperator {
public:
    BitSet const& events() const { return events_; }

    // Same kind and equal sets.
    bool operator==(Operator const& other) const override;
    bool operator!=(Operator const& other) const override { return !(*this == other); }
    // mix_hash(the set's hash, the class's seed), cached.
    std::uint64_t hash_code() const override;
    bool pretty_print_is_same_operator(Operator const& other) const override
    {
        return other.operator_kind() == operator_kind();
    }
    // The symbol around the set: brief, or opening, the set, closing.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    explicit SetOperator(BitSet const& events) : events_(events) {}

    virtual std::uint64_t hash_seed() const = 0;
    // The texts of the symbol: before the set, after it, and in brief form.
    struct Symbol {
        char const* opening;
        char const* closing;
        char const* brief;
    };
    virtual Symbol symbol() const = 0;

private:
    BitSet events_;
};

} // namespace Corvane::ProcessCompiler::CSP
