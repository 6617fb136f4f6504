#pragma once

// The assertions that a script may configure: the strategy that compiles them
// (the standard one unless the script asks for another) and the process
// transformations the strategy applies first. Every assertion kind but the
// negation is configurable.

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "assertions/assertion.h"
#include "transformations/process_transformation.h"

namespace Corvane::ProcessCompiler {

class AssertionStrategy;

// Owned as Assertion is. The strategy and the transformations must be set
// before the first successful compile, and never while another thread compiles.
class ConfigurableAssertion : public Assertion {
public:
    using Transformations = std::vector<std::unique_ptr<ProcessTransformation>>;

    // Starts with the standard strategy and no transformations.
    ConfigurableAssertion(Session& session, std::string const& source_location, std::string const& text);
    ~ConfigurableAssertion() override;

    boost::intrusive_ptr<AssertionStrategy> strategy() const { return strategy_; }
    void set_strategy(boost::intrusive_ptr<AssertionStrategy> const& strategy) { strategy_ = strategy; }
    // Appended after those added before; takes the transformation and leaves the argument empty.
    void add_transformation(std::unique_ptr<ProcessTransformation>& transformation);
    Transformations const& transformations() const { return transformations_; }

private:
    boost::intrusive_ptr<AssertionStrategy> strategy_;
    Transformations transformations_;
};

} // namespace Corvane::ProcessCompiler
