#include "cluster_mpi/machine_cluster_explorer/property_check.h"

namespace Corvane::Cluster::MPI {

std::string PropertyCheck::description() const
{
    return "property check: machine " + check_record::machine_text(machine) + ", " +
           check_record::fields_text(model_kind, track_counterexamples, disk_cache_path, file_cache_bytes);
}

} // namespace Corvane::Cluster::MPI
