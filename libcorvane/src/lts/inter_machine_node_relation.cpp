// The relation base and the archive keys of the relation classes.
#include "lts/inter_machine_node_relation.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"

namespace Corvane {

InterMachineNodeRelation::~InterMachineNodeRelation() = default;

// Double dispatch: other calls this relation's compose with itself as its own kind.
std::unique_ptr<InterMachineNodeRelation> InterMachineNodeRelation::compose(InterMachineNodeRelation const& other) const
{
    return other.compose_dispatch(*this);
}

} // namespace Corvane

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::InterMachineNodeRelation)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::InterMachineEnumeratedNodeRelation)
