/*
 * An event that is only a number, compared, hashed and printed by that value.
 */
#include "processes/int_event.h"

#include "processes/mix_hash.h"

namespace Corvane::ProcessCompiler {

bool IntEvent::operator==(Event const& other) const
{
    // The kind is tested first, since the cast needs it.
    return other.kind() == 0 && static_cast<IntEvent const&>(other).value_ == value_;
}

std::uint64_t IntEvent::hash_code() const
{
    return mix_hash(value_, 97);
}

SessionPrinter& IntEvent::pretty_print(SessionPrinter& printer) const
{
    return printer << value_;
}

} // namespace Corvane::ProcessCompiler
