#pragma once

// Private to the operators: the explicit machine an operator builds its
// result in, with minimal acceptances and divergence marks as far as the
// model needs them, seen through the three types that add them.

#include <boost/intrusive_ptr.hpp>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/mutable_enumerated_machine.h"

namespace Corvane {

// A new result machine; the typed views are null where the machine lacks the labels.
struct LabelledResult {
    LabelledResult(bool acceptances, bool divergences)
    {
        if (divergences) {
            with_divergences = new EnumeratedMachineWithDivergences();
            with_acceptances = with_divergences;
            machine = with_divergences;
        } else if (acceptances) {
            with_acceptances = new EnumeratedMachineWithAcceptances();
            machine = with_acceptances;
        } else {
            machine = new MutableEnumeratedMachine();
        }
    }

    boost::intrusive_ptr<MutableEnumeratedMachine> machine;
    EnumeratedMachineWithAcceptances* with_acceptances = nullptr;
    EnumeratedMachineWithDivergences* with_divergences = nullptr;
};

} // namespace Corvane
