#pragma once
// How the objects of the flat interface's callbacks cross it as void pointers: the CSPM session, the
// compiler, processes (always as Process*), compressions (as Compression*) and the two auxiliary
// sequences the bridge fills before it hands them to a consuming callback. Private to the callbacks.
#include <utility>
#include <vector>

#include "compressions/compression.h"
#include "cspm/csp_session.h"
#include "lts/bit_set.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// Sets of events, one per operand of an alphabetised parallel or one per level of a prioritise.
using EventSetSequence = std::vector<BitSet>;
// (event id, event id) pairs of a partial-order prioritise.
using EventPairSequence = std::vector<std::pair<unsigned int, unsigned int>>;

inline CSPSession& session_of(void* session)
{
    return *static_cast<CSPSession*>(session);
}
inline Process* process_of(void* process)
{
    return static_cast<Process*>(process);
}
// A process created with no reference held, for the bridge.
inline void* hand_out(Process* process)
{
    return process;
}
inline void* hand_out(Compression* compression)
{
    return compression;
}

} // namespace Corvane::ProcessCompiler::CSP
