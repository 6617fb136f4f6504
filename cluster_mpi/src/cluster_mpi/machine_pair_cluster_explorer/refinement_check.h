#pragma once

// The record of a refinement check: everything a slave needs to rebuild the
// check that rank 0 starts. Rank 0 fills it and broadcasts it; each slave reads
// it back. An empty record (no machines) tells the slaves that rank 0 could not
// send the check and that they have nothing to do.

#include <cstdint>
#include <string>

#include <boost/serialization/split_member.hpp>

#include "cluster_mpi/check_record.h"
#include "lts/machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane::Cluster::MPI {

// A plain value with one owner; the machines it holds are shared.
class RefinementCheck {
public:
    MachinePtr implementation;
    MachinePtr specification;
    std::uint8_t model_kind = 0; // a Corvane::SemanticModel::Kind
    bool track_counterexamples = false;
    std::string disk_cache_path;
    std::uint64_t file_cache_bytes = 0;

    // "refinement check: " and the fields, for the trace.
    std::string description() const;

    // In the archive: the implementation machine, the model kind as a 32-bit
    // number, the machine it must refine, the flag, the path (its 32-bit length
    // and bytes) and the byte count. A machine travels as a polymorphic pointer
    // under its class's key; an absent one as the null pointer.
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << implementation;
        check_record::save_model_kind(archive, model_kind);
        archive << specification;
        check_record::save_settings(archive, *this);
    }

    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> implementation;
        model_kind = check_record::load_model_kind(archive, "A refinement check record");
        archive >> specification;
        check_record::load_settings(archive, *this, "A refinement check record");
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace Corvane::Cluster::MPI
