/*
 * Stores a variable number of arguments for its derived processes and compares, hashes and copies
 * them as a sequence. The order of the arguments therefore matters to equality and hash. The count
 * is fixed at construction, but the items may be filled in later; that has to happen before
 * comparing or cloning, which look inside them.
 */
#include "csp/nary_process.h"

#include "csp/conventions.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

NaryProcess::NaryProcess(Arguments const& arguments, unsigned int i, ProcessPtr const& replacement)
    : arguments_(arguments)
{
    CORVANE_ASSERT(i < arguments_.size());
    arguments_[i] = replacement;
}

bool NaryProcess::operator==(Process const& other) const
{
    return !(*this != other);
}

bool NaryProcess::operator!=(Process const& other) const
{
    if (other.kind() != kind())
        return true;
    Arguments const& theirs = static_cast<NaryProcess const&>(other).arguments_;
    if (theirs.size() != arguments_.size())
        return true;
    // The pointer test comes first, so a shared argument is accepted without walking its tree.
    // Only distinct objects are compared in depth.
    for (unsigned long i = 0; i < arguments_.size(); ++i)
        if (arguments_[i] != theirs[i] && *arguments_[i] != *theirs[i])
            return true;
    return false;
}

std::uint64_t NaryProcess::hash_code() const
{
    // The derived class's seed keeps different kinds over the same arguments apart. Set the
    // arguments before the first call, since changing them doesn't reset the cached value.
    return cached_hash([this] { return mix_hash(process_sequence_hash(arguments_), hash_seed()); });
}

ProcessPtr const& NaryProcess::argument(unsigned int i) const
{
    CORVANE_ASSERT(i < arguments_.size());
    return arguments_[i];
}

void NaryProcess::set_arguments(Arguments const& arguments)
{
    // A longer array is accepted, a shorter one is not, as every existing slot gets a new value.
    CORVANE_ASSERT(arguments.size() >= arguments_.size());
    for (unsigned long i = 0; i < arguments_.size(); ++i)
        arguments_[i] = arguments[i];
}

NaryProcess::Arguments NaryProcess::cloned_arguments() const
{
    Arguments copies(arguments_.size());
    for (unsigned long i = 0; i < arguments_.size(); ++i)
        copies[i] = arguments_[i]->clone(true);
    return copies;
}

PrintingInformation NaryProcess::information_unless_empty(std::uint32_t precedence) const
{
    if (arguments_.size() == 0)
        return {0, PrettyPrinter::Left};
    return {precedence, PrettyPrinter::Left};
}

} // namespace Corvane::ProcessCompiler::CSP
