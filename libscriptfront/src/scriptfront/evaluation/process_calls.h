#pragma once
// The few things the desugarer and the evaluator need of process values: making a process definition,
// calling it, and seeing through a call to its body. The process stage registers them when the process
// language is installed, so evaluation never depends on that stage; every process operator reaches the
// desugarer through its extension hook instead. Before registration no definition is ever made, so none
// of the calls is needed.
#include <cstdint>
#include <string>
#include <vector>

#include "scriptfront/evaluation/value.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

struct Frame;
struct FunctionDef;

// A variable of an enclosing scope that a let-bound process definition depends on: `depth` frames up
// from the let block's frame, slot `slot`.
struct CapturedVariable {
    uint32_t depth = 0;
    uint32_t slot = 0;
    std::string name;
};

// A definition whose value is a process (P = ...), or a function whose value is one once all its argument
// groups are given (F(x)(y) = ...). Every process name made from it carries its identity. Definitions live
// as long as the process.
struct ProcessDefinition {
    uint64_t id = 0; // identity number, unique in the process
    std::string name; // as process names print it: P, M::P
    SourceSpan span;
    // Let-bound definitions: the variables of enclosing scopes that their let block uses. Their values are
    // part of each name (a let inside P(n) that uses n defines a different process for every n).
    std::vector<CapturedVariable> captured;
};

// The process stage's entry points, as plain function pointers. Registered once, before any session
// exists, and only read afterwards: any thread may call them without a lock.
struct ProcessCalls {
    // A new definition of a process name that prints as `name`.
    ProcessDefinition* (*newDefinition)(std::string name, const SourceSpan& span) = nullptr;
    // The call of a definition with its captured variables and argument groups, `body` its value.
    Value (*makeCall)(const ProcessDefinition* definition, std::vector<Value> captured,
                      std::vector<std::vector<Value>> argumentGroups, Value body) = nullptr;
    // A process-valued function applied to all its argument groups.
    Value (*callFunction)(const FunctionDef* function, const Ref<Frame>& frame, std::vector<Value> arguments,
                          const SourceSpan& span) = nullptr;
    // A let-bound process definition in its let block's frame.
    Value (*makeLetThunk)(const ProcessDefinition* definition, Ref<Frame> frame, Value body) = nullptr;
    // The body of `value` when it is a call of a process name (evaluated), else null.
    const Value* (*callBody)(const Value& value) = nullptr;
};

void registerProcessCalls(const ProcessCalls& calls);
const ProcessCalls& processCalls();

} // namespace ScriptFront
