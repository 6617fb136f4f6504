#pragma once
// The whole-graph construction: the compiler process of everything reachable from an evaluated process,
// every node converted (process_conversion.h) and given its operands, and the definition of every named
// process the compiler still needs registered with the compiler. Worker threads explore the graph depth
// first from a shared stack; each name is explored at most once, and not at all when the compiler needs
// no definition of it (it has one, or a machine it can reuse). Progress goes to the compile task as
// "Found %i processes including %i names", every second while the workers explore and once at the end.
//
// Workers stop cooperatively: they poll a stop flag (also raised for the evaluations they run), and all
// of them are joined before the construction returns or fails. The first failure of any worker, of any
// kind, is the outcome.
#include <cstdint>

#include "native/native_session.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/value.h"

namespace Corvane::CSPMBridge {

// What one construction works with. `session`, `compiler` and `task` are the CSPM session, the compiler
// and its auto-finishing task, handed only to callbacks.
struct GraphConstructionInput {
    void* session = nullptr;
    void* compiler = nullptr;
    void* task = nullptr;
    ScriptFront::Value process;
    const NativeSession* record = nullptr;
    ScriptFront::EnvironmentPtr environment;
    const ScriptFront::CancellationFlag* cancellation = nullptr; // null: never cancelled
    uint32_t workers = 1; // 1 to 8
};

// The root's compiler process, with no reference of the bridge's. On failure (a front-end error, a
// failure of a callback, or EvaluationCancelled) the root made so far is given to
// process_compiler_process_free and the failure passes on; definitions already registered stay with the
// compiler. Runs on the calling thread and its own workers.
void* recursivelyConstructProcess(const GraphConstructionInput& input);

} // namespace Corvane::CSPMBridge
