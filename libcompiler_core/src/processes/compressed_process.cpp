/*
 * Pairs one process with a compression and leaves exploring and printing to the compression, which
 * is handed the argument each time. Equality and hash combine both parts. The argument comes from
 * the constructor or later from set_arguments, and must be in place before the process is compared
 * or hashed, because a nonzero hash is kept and would not follow a later change.
 */
#include "processes/compressed_process.h"

#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

CompressedProcess::CompressedProcess(CompressionPtr const& compression, ProcessPtr const& process)
    : compression_(compression), argument_(process)
{}

ProcessPtr CompressedProcess::clone(bool deep) const
{
    // A shallow clone has a null argument, to be filled through set_arguments; the compression is
    // shared either way.
    return new CompressedProcess(compression_, deep && argument_ ? argument_->clone(true) : ProcessPtr());
}

bool CompressedProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    return compression_->visit_transitions(source, visitor, argument_);
}

bool CompressedProcess::operator==(Process const& other) const
{
    // The kind must match before the cast, which is valid only for kind 8.
    if (other.kind() != 8)
        return false;
    auto const& compressed = static_cast<CompressedProcess const&>(other);
    return *compressed.compression_ == *compression_ && *compressed.argument_ == *argument_;
}

std::uint64_t CompressedProcess::hash_code() const
{
    return cached_hash([this] {
        std::uint64_t const c = mix_hash(compression_->hash_code(), 1009);
        return mix_hash(argument_ ? argument_->hash_code() : 0, c);
    });
}

SessionPrinter& CompressedProcess::pretty_print(SessionPrinter& printer) const
{
    compression_->pretty_print_process(printer, argument_);
    return printer;
}

void CompressedProcess::pretty_print_operator(SessionPrinter& printer) const
{
    if (!printer.exhausted())
        compression_->pretty_print(printer);
}

void CompressedProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "Compression using: ";
    if (!printer.exhausted())
        compression_->pretty_print(printer);
}

RecursionType CompressedProcess::recursion_type() const
{
    // allows_recursion answers false for every argument, so no caller should get as far as asking
    // this.
    panic("A compressed process was asked for its recursion type.");
}

EventType CompressedProcess::turned_on_by(unsigned int) const
{
    panic("A compressed process was asked what turns its argument on; its argument is always on.");
}

bool CompressedProcess::is_commutative() const
{
    panic("A compressed process was asked whether it is commutative.");
}

} // namespace Corvane::ProcessCompiler
