#pragma once

// The one implementation of Orvel::Evaluator::ProcessName: a compiler process
// name of one compiler session.

#include <memory>

#include "api/session_value.h"
#include "orvel/evaluator/process_name.h"
#include "processes/event.h"

namespace Orvel::Evaluator {

extern SessionValueTexts const process_name_texts;

class ProcessNameImplementation final
    : public SessionValue<ProcessName, Corvane::ProcessCompiler::ProcessName, process_name_texts> {
public:
    using SessionValue::SessionValue;

    static std::shared_ptr<ProcessName> construct(
        std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
        boost::intrusive_ptr<Corvane::ProcessCompiler::ProcessName> const& name);
};

} // namespace Orvel::Evaluator
