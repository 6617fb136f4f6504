#pragma once
// The conversion of one node of an evaluated process into one compiler object, through the CSPM
// session's creating callbacks: the operator of the node with its data (events, event sets, event pairs,
// a buffer's capacity, a compression), or the session's named process for a call. The operands are not
// converted here: the whole-graph construction and the lazily expanded processes attach them later, in
// the order processOperands gives.
//
// Every combination of operator and form the compiler has a process for is converted; any other is
// refused with "Unsupported process " and the printed process. Compressions the compiler lacks
// (model_compress) are refused as well.
#include <functional>

#include "native/native_session.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/processes/process.h"

namespace Corvane::CSPMBridge {

// Receives the compiler object made for a node and takes the first reference to it (a result, a slot of
// a fixed process array, the compiler's table of named processes).
using HandOver = std::function<void(void*)>;

// Makes the compiler object of the top node of `process` (a call is first followed along its chain of
// calls) and gives it to `handOver` at once. All of the node's data is evaluated and its events looked
// up before the first creating callback, so a failure (a front-end error, a cancellation) happens either
// before anything is made or after the receiver holds what was made. Returns the object. Only the
// record's two allocators are used. Any thread may call it; `session` is the CSPM session.
void* constructProcessTopLevel(void* session, const ScriptFront::Value& process, const HandOver& handOver,
                               const NativeSession& record);

// Whether the compiler has a process for the operator `kind` applied in `form`.
bool isSupportedProcessForm(ScriptFront::ProcessOperatorKind kind, ScriptFront::ProcessForm form);

} // namespace Corvane::CSPMBridge
