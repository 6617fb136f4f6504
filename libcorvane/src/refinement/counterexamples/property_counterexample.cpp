#include "refinement/counterexamples/property_counterexample.h"

#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

std::unique_ptr<Node> last_node_of(Behaviour const& behaviour)
{
    CORVANE_ASSERT(!behaviour.node_path().empty() && behaviour.node_path().back() != nullptr);
    return behaviour.node_path().back()->clone();
}

} // namespace

PropertyCounterexample::PropertyCounterexample(std::unique_ptr<Behaviour>&& behaviour)
    : error_node_(last_node_of(*behaviour)), behaviour_(std::move(behaviour))
{
}

PropertyCounterexample::~PropertyCounterexample() = default;

} // namespace Corvane
