/*
 * Supplies the pass-through defaults: each step hands back the pointer it was given, null
 * included, so a derived transformation overrides just the sides and stages it changes.
 */
#include "transformations/process_transformation.h"

namespace Corvane::ProcessCompiler {

ProcessPtr ProcessTransformation::transform_implementation(ProcessPtr const& process, Task*, Canceller*)
{
    return process;
}

ProcessPtr ProcessTransformation::transform_specification(ProcessPtr const& process, Task*, Canceller*)
{
    return process;
}

MachinePtr ProcessTransformation::transform_compiled_implementation(MachinePtr const& machine, Task*, Canceller*)
{
    return machine;
}

MachinePtr ProcessTransformation::transform_compiled_specification(MachinePtr const& machine, Task*, Canceller*)
{
    return machine;
}

} // namespace Corvane::ProcessCompiler
