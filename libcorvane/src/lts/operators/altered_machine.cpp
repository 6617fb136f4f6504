/*
 * Keeps the origin of an operator's result: a counted reference to the original machine and a
 * clone of the start node.
 */
#include "lts/operators/altered_machine.h"

namespace Corvane {

AlteredMachine::AlteredMachine(boost::intrusive_ptr<Machine> const& original, Node const& start,
                               AlterationType alteration)
    : alteration_(alteration), original_machine_(original), original_start_node_(start.clone())
{}

AlteredMachine::AlteredMachine() = default;

AlteredMachine::~AlteredMachine() = default;

} // namespace Corvane
