#include "lts/operators/chase.h"

#include "lts/operators/chase_machine.h"

namespace Corvane {

Chase::~Chase() = default;

boost::intrusive_ptr<Machine> Chase::execute(bool, Canceller*)
{
    return new ChaseMachine(input_machine(), root());
}

} // namespace Corvane
