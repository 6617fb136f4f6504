/*
 * Emits the explicit instantiations of the divergence mixin and its accessor, which the header's
 * extern template declarations tell including units to link against.
 */
#include "lts/enumerated_machine_divergences.h"

namespace Corvane {

template class EnumeratedMachineDivergencesMixin<EnumeratedMachineWithAcceptances,
                                                 EnumeratedMachineWithAcceptances::Accessor>;
template class EnumeratedMachineDivergencesAccessorMixin<EnumeratedMachineWithDivergences,
                                                         EnumeratedMachineWithAcceptances::Accessor>;

} // namespace Corvane
