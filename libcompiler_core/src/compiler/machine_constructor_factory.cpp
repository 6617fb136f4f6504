/*
 * Structural hashing and equality for process-keyed tables such as LeafTable, so that separately
 * built but equal processes share one entry; keys must not be null.
 */
#include "compiler/machine_constructor_factory.h"

#include "processes/process.h"

namespace Corvane::ProcessCompiler {

std::size_t ProcessHash::operator()(boost::intrusive_ptr<Process> const& process) const
{
    return process->hash_code();
}

bool ProcessEqual::operator()(boost::intrusive_ptr<Process> const& a, boost::intrusive_ptr<Process> const& b) const
{
    return a == b || *a == *b;
}

} // namespace Corvane::ProcessCompiler
