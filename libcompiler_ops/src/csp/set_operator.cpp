/*
 * Compares, hashes and prints an operator by its event set, with the derived class supplying the
 * kind, hash seed and symbol texts.
 */
#include "csp/set_operator.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

bool SetOperator::operator==(Operator const& other) const
{
    // The kinds are compared first, since the cast holds only for an operator of the same kind.
    return other.operator_kind() == operator_kind() && static_cast<SetOperator const&>(other).events_ == events_;
}

std::uint64_t SetOperator::hash_code() const
{
    return cached_hash([this] { return mix_hash(event_set_hash(events_), hash_seed()); });
}

SessionPrinter& SetOperator::pretty_print(SessionPrinter& printer) const
{
    Symbol const texts = symbol();
    if (printer.abbreviated())
        return printer << texts.brief;
    return printer << texts.opening << PrettyPrinter::detail::EventSet{events_} << texts.closing;
}

} // namespace Corvane::ProcessCompiler::CSP
