/*
 * Emits here the explicit instantiations that the header's extern template declarations keep other
 * units from generating themselves.
 */
#include "lts/enumerated_machine_acceptances.h"

namespace Corvane {

template class EnumeratedMachineAcceptancesMixin<MutableEnumeratedMachine, TabularEnumeratedMachineAccessor>;
template class EnumeratedMachineAcceptancesAccessorMixin<EnumeratedMachineWithAcceptances,
                                                         TabularEnumeratedMachineAccessor>;

} // namespace Corvane
