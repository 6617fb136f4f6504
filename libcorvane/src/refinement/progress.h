#pragma once

// The base of progress records: snapshots of a running or finished check that
// explorers make, assertions hand on and front ends read through a visitor.
// The one kind of record, the counters of a breadth-first search, is in
// bfs_progress.h.

#include <memory>

#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>

namespace Corvane {

class BFSProgress;

// A snapshot value with one owner; copies are handed out through clone. Records
// are independent of the search that made them, so any thread may read one.
class Progress {
public:
    // The double dispatch that front ends implement to read a record.
    class Visitor {
    public:
        virtual ~Visitor() = default;
        virtual void visit_progress(BFSProgress const& progress) = 0;
        virtual void visit_progress(Progress const& progress) = 0;
    };

    virtual ~Progress() = default;

    virtual void accept(Visitor& visitor) const = 0;
    virtual std::unique_ptr<Progress> clone() const = 0;
    // 0 for BFSProgress.
    virtual unsigned int kind() const = 0;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive&, unsigned int)
    {}
};

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::Progress)
BOOST_CLASS_EXPORT_KEY2(Corvane::Progress, "Corvane::Progress")
