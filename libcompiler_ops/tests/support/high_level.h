#pragma once

// The high-level form of a term whose arguments are machine leaves: the
// machine made of the term's process's formats over the leaves' alphabets and
// the leaves' machines, compiled, as a process at its root.

#include "processes/process.h"
#include "runtime/job_scheduler.h"
#include "term.h"

namespace Corvane::ProcessCompiler::Testing {

// Null when the process has no formats. The scheduler compiles the machine's components.
ProcessPtr high_level_process(Term const& term, ParallelExecution::JobScheduler& scheduler);

} // namespace Corvane::ProcessCompiler::Testing
