/*
 * Answers queries by state number by wrapping the number in an IntNode and calling the node-based
 * virtual queries, so a derived machine that implements only those gets the numbered forms too.
 */
#include "lts/enumerated_machine.h"

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/fatal_error.h"

namespace Corvane {

std::unique_ptr<MachineAccessor> EnumeratedMachine::new_accessor(Properties properties) const
{
    return new_enumerated_accessor(properties);
}

BitSet EnumeratedMachine::enumerated_initials(unsigned int state) const
{
    return initials(IntNode(state));
}

std::set<unsigned int> EnumeratedMachine::enumerated_afters(unsigned int state, unsigned int event) const
{
    std::set<unsigned int> targets;
    // The downcast is unchecked and relies on every node of this machine being an IntNode.
    for (auto const& node : afters(IntNode(state), event))
        targets.insert(static_cast<IntNode const&>(*node).state());
    return targets;
}

std::vector<boost::shared_ptr<BitSet>> EnumeratedMachine::enumerated_minimal_acceptances(unsigned int state) const
{
    return minimal_acceptances(IntNode(state));
}

bool EnumeratedMachine::enumerated_is_explicitly_divergent(unsigned int state) const
{
    return is_explicitly_divergent(IntNode(state));
}

bool EnumeratedMachine::enumerated_is_divergent(unsigned int state) const
{
    // A class whose is_divergent calls this method must override this one too, or the two recurse
    // without end.
    return is_divergent(IntNode(state), nullptr);
}

void explicit_machine_limit_exceeded(std::uint64_t count, char const* what)
{
    // A count of 4294967295 still passes the inline check; 4294967296 is the first to get here.
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    system_error("An explicit machine can hold at most " + std::to_string(limit) + " " + what + ", but " +
                     std::to_string(count) + " were needed.",
                 0);
}

} // namespace Corvane
