// Binds the archive keys of the machine classes for the binary archives.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/enumerated_machine_divergences.h"

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Machine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::EnumeratedMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::EnumeratedMachine::Transition)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::TabularEnumeratedMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::MutableEnumeratedMachine)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::EnumeratedMachineWithAcceptances)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::EnumeratedMachineWithDivergences)
