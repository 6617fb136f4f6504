#include "refinement/counterexamples/refinement_counterexample.h"

#include <algorithm>

namespace Corvane {

namespace {

Node const& last_present_node(Behaviour const& behaviour)
{
    auto const& path = behaviour.node_path();
    auto found = std::find_if(path.rbegin(), path.rend(), [](auto const& node) { return node != nullptr; });
    return **found;
}

} // namespace

SpecificationViolationCounterexample::SpecificationViolationCounterexample(
    std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
    : specification_(std::move(specification)), implementation_(std::move(implementation))
{
}

SpecificationViolationCounterexample::~SpecificationViolationCounterexample()
{
    implementation_.reset();
    specification_.reset();
}

RefinementCounterexample::RefinementCounterexample(std::unique_ptr<Behaviour>&& specification,
                                                   std::unique_ptr<Behaviour>&& implementation)
    : SpecificationViolationCounterexample(std::move(specification), std::move(implementation)),
      error_node_pair_(std::make_unique<NodePair>(last_present_node(specification_behaviour()),
                                                  last_present_node(implementation_behaviour())))
{
}

RefinementCounterexample::~RefinementCounterexample() = default;

} // namespace Corvane
