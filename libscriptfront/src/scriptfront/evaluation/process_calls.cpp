/*
 * Keeps one process-wide table of function pointers, all null until registerProcessCalls copies a
 * filled one over it.
 */
#include "scriptfront/evaluation/process_calls.h"

namespace ScriptFront {

namespace {

ProcessCalls& registered()
{
    static ProcessCalls calls;
    return calls;
}

} // namespace

void registerProcessCalls(const ProcessCalls& calls)
{
    registered() = calls;
}

const ProcessCalls& processCalls()
{
    return registered();
}

} // namespace ScriptFront
