#pragma once

// A counterexample reconstructor for the plug-in's tests: a number that names
// it and a payload of any length whose words follow from that number, so
// that a receiver can tell that it arrived whole. It travels under its own
// archive key like the engine's reconstructors.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/vector.hpp>

#include "refinement/counterexamples/counterexample.h"
#include "runtime/archive_input.h"

namespace Corvane::Cluster::MPI::Testing {

class TestReconstructor : public Counterexample::Reconstructor {
public:
    TestReconstructor() = default;
    // A payload of `payload_bytes` bytes (rounded down to whole words).
    TestReconstructor(std::uint32_t id, std::uint64_t payload_bytes);

    std::uint32_t id() const { return id_; }
    std::uint64_t payload_bytes() const { return payload_.size() * sizeof(unsigned int); }
    // Whether the payload is the one that the id and length give.
    bool intact() const;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Counterexample::Reconstructor>(*this);
        archive& id_;
        archive& payload_;
    }

    std::uint32_t id_ = 0;
    std::vector<unsigned int> payload_;
};

// Collects the reconstructors it is given, in order of arrival.
class RecordingHandler : public Counterexample::Handler {
public:
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override;
    std::vector<std::unique_ptr<Counterexample::Reconstructor>> const& records() const { return records_; }

private:
    std::vector<std::unique_ptr<Counterexample::Reconstructor>> records_;
};

} // namespace Corvane::Cluster::MPI::Testing

BOOST_CLASS_EXPORT_KEY2(Corvane::Cluster::MPI::Testing::TestReconstructor,
                        "Corvane::Cluster::MPI::Testing::TestReconstructor")
