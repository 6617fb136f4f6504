#pragma once

// What the partial-order-reduction analysis learns of one leaf component from
// its own transitions: three relations between its events and the classes of
// events that are possible in exactly the same states.

#include <iosfwd>
#include <unordered_map>

#include "lts/bit_set_relation.h"
#include "lts/high_level_machine.h"

namespace Corvane::POR {

// One per leaf, filled by the reduction machine's compile and discarded when
// it returns. Event numbers index the relations; strong is symmetric. One thread.
struct ComponentInformation {
    BitSetRelation strong_dependency;
    BitSetRelation weak_dependency;
    // causality(a, b): b makes a possible.
    BitSetRelation causality;
    // Events possible in exactly the same states share the smallest as representative.
    std::unordered_map<unsigned int, unsigned int> representatives;

    // (component, representative of event); an event without an entry stands for itself.
    HighLevelMachine::ComponentEvent representative_for_event(unsigned int component, unsigned int event) const;
};

std::ostream& operator<<(std::ostream& stream, ComponentInformation const& information);

} // namespace Corvane::POR
