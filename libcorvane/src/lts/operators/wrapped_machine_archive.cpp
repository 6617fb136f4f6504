// Binds the archive keys of the machines the operators make (altered, wrapped and lazy ones) for the binary archives.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/chase_machine.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/lazy_buffer_machine.h"
#include "lts/operators/prioritise_machine.h"
#include "lts/operators/trace_watchdog.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"

// Instantiates the Boost.Serialization support that lets an object of one of these classes be
// saved and loaded through a base class pointer. The archive headers have to be included ahead of
// these macros, because the instantiation covers the archive types this translation unit has
// already seen. WrappedNodeMapMachine declares its key string in its own header.
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::AlteredMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::WrappedMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::WrappedNodeMapMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::WrappedAntiRefinementMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::TraceWatchdogMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::FailureWatchdogMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::PrioritiseMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::ChaseMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::LazyBufferMachine)
