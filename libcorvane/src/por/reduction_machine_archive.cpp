// Binds the archive keys of the partial order reduction machines for the binary archives.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "por/partial_order_reduction_machine.h"

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::POR::PartialOrderReductionMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::POR::FailuresDivergencesPartialOrderReductionMachine)
