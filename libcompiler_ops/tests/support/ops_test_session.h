#pragma once

// The session of the operators' tests: tau is event 1, tick 2 (the termination
// event), and the events a, b and c are 3, 4 and 5; events print as their names.

#include "support/test_session.h"

namespace Corvane::ProcessCompiler::Testing {

inline constexpr unsigned int A = 3;
inline constexpr unsigned int B = 4;
inline constexpr unsigned int C = 5;

// Used by one test at a time; see CompilableSession for threads.
class OpsTestSession : public TestSession {
public:
    OpsTestSession()
    {
        compile_event(word_event("tick"));
        compile_event(word_event("a"));
        compile_event(word_event("b"));
        compile_event(word_event("c"));
    }

    unsigned int termination_event() const override { return 2; }
};

} // namespace Corvane::ProcessCompiler::Testing
