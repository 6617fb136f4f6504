/*
 * Defines the texts that process names hand to their SessionValue base, and the factory for them.
 */
#include "api/process_name.h"

namespace Orvel::Evaluator {

// The header's extern declaration gives this const object external linkage; without it each source
// file would have its own, and SessionValue a different template argument.
SessionValueTexts const process_name_texts{FunctionText::process_name_equal, FunctionText::process_name_not_equal,
                                           FunctionText::process_name_to_string,
                                           "cannot compare process_names from different sessions."};

ProcessName::~ProcessName() = default;

std::shared_ptr<ProcessName> ProcessNameImplementation::construct(
    std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
    boost::intrusive_ptr<Corvane::ProcessCompiler::ProcessName> const& name)
{
    return std::make_shared<ProcessNameImplementation>(session, name);
}

} // namespace Orvel::Evaluator
