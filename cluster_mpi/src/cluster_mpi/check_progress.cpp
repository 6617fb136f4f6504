/*
 * Combines the check progress of the ranks through MPI: a derived datatype mirrors the record's
 * byte layout, and a user-defined operation hands pairs of records to CheckProgress::combine.
 * CheckProgressReduction holds both handles from construction to destruction, and all_reduce uses
 * them to give each rank the combined record. The layout assertion, the displacements in
 * make_datatype and the struct itself must change together.
 */
#include "cluster_mpi/check_progress.h"

#include <cstddef>

#include "cluster_mpi/world.h"

namespace Corvane::Cluster::MPI {

// make_datatype writes these offsets out as literals, so a moved or inserted field must stop the
// build rather than let MPI read the wrong bytes.
static_assert(offsetof(CheckProgress, states) == 0 && offsetof(CheckProgress, transitions) == 8 &&
              offsetof(CheckProgress, storage_bytes) == 16 && offsetof(CheckProgress, counterexamples_sent) == 24 &&
              offsetof(CheckProgress, finished) == 32 && offsetof(CheckProgress, cancelled) == 33 && sizeof(bool) == 1);

namespace {

// MPI may pass several records at once, and the result belongs in in_out, which combine updates in
// place.
void combine_check_progress(void* in, void* in_out, int* count, MPI_Datatype*)
{
    auto const* incoming = static_cast<CheckProgress const*>(in);
    auto* result = static_cast<CheckProgress*>(in_out);
    for (int i = 0; i < *count; ++i)
        result[i].combine(incoming[i]);
}

MPI_Datatype make_datatype()
{
    MPI_Datatype flag = MPI_DATATYPE_NULL;
    check_mpi(MPI_Type_contiguous(1, MPI_BYTE, &flag), "MPI_Type_contiguous");
    int const lengths[] = {1, 1, 1, 1, 1, 1};
    MPI_Aint const displacements[] = {0, 8, 16, 24, 32, 33};
    MPI_Datatype const types[] = {
        MPI_UNSIGNED_LONG, MPI_UNSIGNED_LONG, MPI_UNSIGNED_LONG, MPI_UNSIGNED_LONG, flag, flag};
    MPI_Datatype packed = MPI_DATATYPE_NULL;
    check_mpi(MPI_Type_create_struct(6, lengths, displacements, types, &packed), "MPI_Type_create_struct");
    MPI_Datatype record = MPI_DATATYPE_NULL;
    // The fields end at byte 34, but records in an array lie sizeof(CheckProgress) apart; the
    // resized extent makes MPI step by that distance.
    check_mpi(MPI_Type_create_resized(packed, 0, sizeof(CheckProgress), &record), "MPI_Type_create_resized");
    check_mpi(MPI_Type_commit(&record), "MPI_Type_commit");
    // MPI keeps a derived type usable after the types it was built from are freed.
    MPI_Type_free(&packed);
    MPI_Type_free(&flag);
    return record;
}

} // namespace

void CheckProgress::combine(CheckProgress const& other)
{
    states += other.states;
    transitions += other.transitions;
    storage_bytes += other.storage_bytes;
    counterexamples_sent += other.counterexamples_sent;
    finished = finished && other.finished;
    cancelled = cancelled || other.cancelled;
}

CheckProgressReduction::CheckProgressReduction() : datatype_(make_datatype())
{
    // The 1 declares the operation commutative, which sums, AND and OR are, so MPI may combine
    // ranks in whatever order suits it.
    int const code = MPI_Op_create(&combine_check_progress, 1, &operation_);
    if (code != MPI_SUCCESS) {
        // A constructor that throws gets no destructor call, so the datatype is released here.
        MPI_Type_free(&datatype_);
        throw MPIError("MPI_Op_create", code);
    }
}

CheckProgressReduction::~CheckProgressReduction()
{
    // Once MPI has ended, its handles may no longer be freed.
    if (!mpi_running())
        return;
    MPI_Op_free(&operation_);
    MPI_Type_free(&datatype_);
}

CheckProgress CheckProgressReduction::all_reduce(CheckProgress const& mine, MPI_Comm communicator) const
{
    CheckProgress all;
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(MPI_Iallreduce(&mine, &all, 1, datatype_, operation_, communicator, &request), "MPI_Iallreduce");
    wait_for_request(request, "MPI_Iallreduce");
    return all;
}

} // namespace Corvane::Cluster::MPI
