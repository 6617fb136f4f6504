/*
 * Fills a payload with words computed from an id and checks them by computing them again, so no
 * reference copy is needed.
 */
#include "testing/test_reconstructor.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

namespace Corvane::Cluster::MPI::Testing {

namespace {

unsigned int payload_word(std::uint32_t id, std::size_t index)
{
    // Wraps modulo 2^32. The index takes part, so words that changed places are noticed too: id 0
    // gives 0, 40503, 81006.
    return static_cast<unsigned int>(id * 2654435761u + index * 40503u);
}

} // namespace

TestReconstructor::TestReconstructor(std::uint32_t id, std::uint64_t payload_bytes)
    : id_(id), payload_(payload_bytes / sizeof(unsigned int))
{
    for (std::size_t i = 0; i < payload_.size(); ++i)
        payload_[i] = payload_word(id, i);
}

bool TestReconstructor::intact() const
{
    // An empty payload passes, whatever the id.
    for (std::size_t i = 0; i < payload_.size(); ++i)
        if (payload_[i] != payload_word(id_, i))
            return false;
    return true;
}

void RecordingHandler::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    // Takes ownership and leaves the caller's pointer null.
    records_.push_back(std::move(record));
}

} // namespace Corvane::Cluster::MPI::Testing

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Cluster::MPI::Testing::TestReconstructor)
