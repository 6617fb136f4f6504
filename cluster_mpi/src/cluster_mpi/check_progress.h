#pragma once

// The record that the ranks of a cluster check reduce into one at the end of
// every ply: what every rank has done so far, whether every rank has finished
// and whether any rank was cancelled. The counters add up, the finished flags
// are ANDed and the cancelled flags ORed.

#include <mpi.h>

#include <cstdint>

namespace Corvane::Cluster::MPI {

// Laid out as it travels: four unsigned 64-bit counters at offsets 0, 8, 16
// and 24, the finished flag, one byte, at offset 32 and the cancelled flag at 33.
struct CheckProgress {
    std::uint64_t states = 0;
    std::uint64_t transitions = 0;
    std::uint64_t storage_bytes = 0;
    // Ranks but 0: the counterexamples this rank has sent to rank 0 so far.
    std::uint64_t counterexamples_sent = 0;
    bool finished = false;
    // A rank whose search was cancelled ends the search everywhere in the
    // same ply, before any other rank expands the next one.
    bool cancelled = false;

    // Adds the other's counters to this one's, ANDs the finished flags and ORs the cancelled ones.
    void combine(CheckProgress const& other);
};

// The reduction of one run: the record's MPI datatype and the MPI operation
// exist from construction to destruction. Made and used on the thread that started MPI.
class CheckProgressReduction {
public:
    CheckProgressReduction();
    ~CheckProgressReduction();
    CheckProgressReduction(CheckProgressReduction const&) = delete;
    CheckProgressReduction& operator=(CheckProgressReduction const&) = delete;

    // Collective over the communicator: every rank's record combined.
    CheckProgress all_reduce(CheckProgress const& mine, MPI_Comm communicator) const;

private:
    MPI_Datatype datatype_ = MPI_DATATYPE_NULL;
    MPI_Op operation_ = MPI_OP_NULL;
};

} // namespace Corvane::Cluster::MPI
