// Binds the archive keys of the reconstructors for the binary archives.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/node_pair.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"

// Each line makes a reconstructor loadable and savable through a base pointer, under the key its
// header declares. The macro instantiates code only for the archive types whose headers are
// included here, so the two includes above must stay, and a new reconstructor needs its own line.
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Counterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::PropertyCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::DeadlockCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::DivergenceCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::RefinementCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::TraceCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::FailureCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::RefinementDivergenceCounterexample::Reconstructor)
