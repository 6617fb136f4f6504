#pragma once

// The failure of a cluster check whose machine cannot be sent to the slaves.

#include "runtime/exception.h"

namespace Corvane::Cluster {

// Thrown by the plug-in's checker entries when a machine cannot be written to an
// archive; the refinement checker passes it on to its caller.
class MachineNotSupportedException : public Exception {
public:
    MachineNotSupportedException() : Exception("The compiled machine is not suitable for checking on a cluster.") {}
};

} // namespace Corvane::Cluster
