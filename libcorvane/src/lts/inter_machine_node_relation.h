#pragma once

// The link from the states of a machine that an operator derived to the nodes
// of the machine it was derived from. The derived machine is always explicit,
// so its nodes are IntNodes whose number indexes the relation. Two kinds exist:
// an enumerated relation (the original is explicit too) and a packed relation
// (the original is any machine, its nodes kept packed). Relations compose, so
// that a chain of operators leads straight back to the first machine. The
// packed kind has no archive form.

#include <memory>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>

#include "lts/node.h"

namespace Corvane {

class InterMachineEnumeratedNodeRelation;
class PackedInterMachineNodeRelation;

// The relation interface. Built by one operator, then owned by one holder (the
// wrapped machine that carries the operator's result); after construction
// every operation is const and any number of threads may call it.
class InterMachineNodeRelation {
public:
    virtual ~InterMachineNodeRelation();

    // Writes the first original node related to the derived node into original.
    virtual void representative_of(Node const& derived, Node& original) const = 0;
    // Whether no original node is related to more than one derived node.
    virtual bool is_left_unique() const = 0;
    // New copies of every original node related to the derived node, in insertion order.
    virtual std::vector<std::unique_ptr<Node>> all_related_to(Node const& derived) const = 0;

    // The composition with other: this relation's image must be other's domain,
    // and the result leads from this relation's domain to other's image.
    virtual std::unique_ptr<InterMachineNodeRelation> compose(InterMachineNodeRelation const& other) const;
    virtual std::unique_ptr<InterMachineNodeRelation> compose(
        InterMachineEnumeratedNodeRelation const& other) const = 0;
    virtual std::unique_ptr<InterMachineNodeRelation> compose(PackedInterMachineNodeRelation const& other) const = 0;
    // The second step of compose: calls left's compose with this relation as its own kind.
    virtual std::unique_ptr<InterMachineNodeRelation> compose_dispatch(InterMachineNodeRelation const& left) const = 0;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive&, unsigned int)
    {}
};

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::InterMachineNodeRelation)
BOOST_CLASS_EXPORT_KEY2(Corvane::InterMachineNodeRelation, "Corvane::InterMachineNodeRelation")
