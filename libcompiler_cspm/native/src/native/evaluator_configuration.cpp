#include "native/evaluator_configuration.h"

#include <mutex>

#include "cspm/flat_interface.h"
#include "native/native_session.h"

namespace Corvane::CSPMBridge {
namespace {

std::mutex configurationMutex;
EvaluatorConfiguration configuration;

} // namespace

EvaluatorConfiguration evaluatorConfiguration()
{
    std::lock_guard lock(configurationMutex);
    return configuration;
}

void setEvaluatorConfiguration(const EvaluatorConfiguration& next)
{
    std::lock_guard lock(configurationMutex);
    configuration = next;
}

} // namespace Corvane::CSPMBridge

using namespace Corvane::CSPMBridge;

extern "C" {

void cspm_configure_evaluator(uint32_t worker_threads, uint64_t evaluation_stack_size, uint64_t heap_size)
{
    exported("cspm_configure_evaluator", [&] {
        setEvaluatorConfiguration({worker_threads == 0 ? 1 : worker_threads, evaluation_stack_size, heap_size});
    });
}

void cspm_shut_down_evaluator(void)
{
    // Every thread the bridge and the front end start (evaluation threads with large stacks, the
    // cancellation watchers) is joined before the call that started it returns: none is left to stop.
    exported("cspm_shut_down_evaluator", [] {});
}

} // extern "C"
