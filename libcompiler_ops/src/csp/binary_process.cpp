/*
 * Gives two-argument processes their structural equality, hash and infix printing, with the kind
 * and the hash seed supplied by the derived class.
 */
#include "csp/binary_process.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

bool same(ProcessPtr const& a, ProcessPtr const& b)
{
    // Either pointer may be null, as in a shallow clone before set_arguments; two nulls are equal,
    // and a null never equals a process.
    return a == b || (a && b && *a == *b);
}

} // namespace

bool BinaryProcess::operator==(Process const& other) const
{
    if (other.kind() != kind())
        return false;
    auto const& binary = static_cast<BinaryProcess const&>(other);
    return same(left_, binary.left_) && same(right_, binary.right_);
}

std::uint64_t BinaryProcess::hash_code() const
{
    return cached_hash([this] { return mix_hash(hash_or_zero(right_), mix_hash(hash_or_zero(left_), hash_seed())); });
}

SessionPrinter& BinaryProcess::pretty_print(SessionPrinter& printer) const
{
    return PrettyPrinter::nary_operator(printer, "", *this);
}

void BinaryProcess::set_arguments(FixedArray<ProcessPtr> const& arguments)
{
    // Arguments beyond the second are ignored.
    CORVANE_ASSERT(arguments.size() >= 2);
    left_ = arguments[0];
    right_ = arguments[1];
}

} // namespace Corvane::ProcessCompiler::CSP
