#pragma once

// The record of a deadlock-freedom or divergence-freedom check: everything a
// slave needs to rebuild the check that rank 0 starts. Which property it is
// for is not in the record: the action tag broadcast before it says so. An
// empty record (no machine) tells the slaves that rank 0 could not send the
// check and that they have nothing to do.

#include <cstdint>
#include <string>

#include <boost/serialization/split_member.hpp>

#include "cluster_mpi/check_record.h"
#include "lts/machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane::Cluster::MPI {

// A plain value with one owner; the machine it holds is shared.
class PropertyCheck {
public:
    MachinePtr machine;
    std::uint8_t model_kind = 0; // a Corvane::SemanticModel::Kind
    bool track_counterexamples = false;
    std::string disk_cache_path;
    std::uint64_t file_cache_bytes = 0;
    // The machine's event of successful termination, whose targets a deadlock
    // check does not explore; 0 (no event) for none and for divergence checks.
    std::uint32_t termination_event = 0;

    // "property check: " and the fields, for the trace.
    std::string description() const;

    // In the archive: the machine (a polymorphic pointer, or the null pointer),
    // the model kind as a 32-bit number, the flag, the path (its 32-bit length
    // and bytes), the byte count and the termination event (32 bits).
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << machine;
        check_record::save_model_kind(archive, model_kind);
        check_record::save_settings(archive, *this);
        archive << termination_event;
    }

    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> machine;
        model_kind = check_record::load_model_kind(archive, "A property check record");
        check_record::load_settings(archive, *this, "A property check record");
        archive >> termination_event;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace Corvane::Cluster::MPI
