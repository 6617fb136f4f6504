#pragma once
// The evaluator's configuration as the CSPM session library set it when it started: how many workers
// convert processes, how large an evaluation thread's stack is, and the suggested heap size (a hint:
// the evaluator allocates as it needs and does not cap itself by it).
#include <cstdint>

namespace Corvane::CSPMBridge {

// A copy of the process-wide setting; any thread may read it, the start-up sets it.
struct EvaluatorConfiguration {
    uint32_t workerThreads = 1;
    uint64_t evaluationStackSize = 0; // 0: the front end's default
    uint64_t heapSize = 0; // 0: none suggested
};

EvaluatorConfiguration evaluatorConfiguration();
void setEvaluatorConfiguration(const EvaluatorConfiguration& configuration);

} // namespace Corvane::CSPMBridge
