#pragma once

#include <memory>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/node.h"

namespace Corvane {

// The result of a failed check: one behaviour of the machine under test, or a
// SPEC and an implementation behaviour. Front ends switch on type()
// and downcast to the class the code names.
class Counterexample {
public:
    using Type = unsigned int;

    // Rebuilds a full counterexample after the search from what a checker knew
    // at the violating state.
    class Reconstructor {
    public:
        virtual ~Reconstructor() = default;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive&, unsigned int)
        {}
    };

    // Receives the failure records of a search: the node checkers call it on
    // explorer worker threads, the cluster plug-in on the master. Implemented by
    // the engine assertion, which serialises the calls.
    class Handler {
    public:
        virtual ~Handler() = default;
        // Takes the record (leaving the pointer empty) when it keeps it;
        // otherwise the caller still owns it.
        virtual void add_counterexample(std::unique_ptr<Reconstructor>& record) = 0;
    };

    virtual ~Counterexample() = default;
    virtual std::unique_ptr<Counterexample> clone() const = 0;
    virtual Type type() const = 0;

    // The events joining consecutive nodes of a path of machine: for each step
    // the first transition (in accessor order) that reaches the next node,
    // transitions on `excluded_event` left out (INVALID_EVENT: none is). A step
    // from an absent node, or one no transition makes, adds nothing.
    static std::vector<unsigned int> trace_for_node_list(MachinePtr const& machine,
                                                         std::vector<std::unique_ptr<Node>> const& nodes,
                                                         unsigned int excluded_event = INVALID_EVENT);
};

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::Counterexample::Reconstructor)
BOOST_CLASS_EXPORT_KEY2(Corvane::Counterexample::Reconstructor, "Corvane::Counterexample::Reconstructor")
