/*
 * Names the machine of a compressed process by the compression's printed text, its kind and the
 * inner name's number. The text is rendered once, in the constructor, so comparing, hashing and
 * printing need no compression afterwards.
 */
#include "processes/compressed_process_name.h"

#include <functional>

#include "pretty_printer/session_printing.h"
#include "processes/mix_hash.h"

namespace Corvane::ProcessCompiler {

CompressedProcessName::CompressedProcessName(unsigned int inner_name, Session const& session,
                                             CompressionPtr const& compression)
    : text_(compression->to_string(&session, false)), compression_kind_(compression->kind()), inner_name_(inner_name)
{}

bool CompressedProcessName::operator==(ProcessName const& other) const
{
    if (other.kind() != 1)
        return false;
    auto const& name = static_cast<CompressedProcessName const&>(other);
    return name.compression_kind_ == compression_kind_ && name.inner_name_ == inner_name_ && name.text_ == text_;
}

std::uint64_t CompressedProcessName::hash_code() const
{
    // The kind is left out: names differing only in kind share a hash and are told apart by
    // operator==, while equal names still hash equally.
    return mix_hash(std::hash<std::string>()(text_), mix_hash(inner_name_, 97));
}

SessionPrinter& CompressedProcessName::pretty_print(SessionPrinter& printer) const
{
    printer << text_;
    // 0 is no name to look up, so an ellipsis stands in for the process.
    if (inner_name_ == 0)
        return printer << "(" << PrettyPrinter::ellipsis << ")";
    return printer << "(" << PrettyPrinter::detail::ProcessName{inner_name_} << ")";
}

} // namespace Corvane::ProcessCompiler
