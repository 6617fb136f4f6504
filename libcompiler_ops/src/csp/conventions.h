#pragma once

// What every CSP process and operator shares: the termination event TICK, the
// process STOP that a termination ending a whole composition leads to, the
// pieces their structural hashes are made of, and the stop of the program for
// a question the compiler never asks of a class.

#include <cstdint>

#include "lts/bit_set.h"
#include "processes/mix_hash.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// The termination event. With INVALID_EVENT (0) and TAU (1) the only event
// number the operators know by value.
inline constexpr unsigned int TICK = 2;

// The external choice of no arguments: no transitions, prints "STOP". Made
// when the library is loaded and released when it is unloaded.
extern ProcessPtr const STOP;

// The exclusive or of the set's words; 0 for a set without members.
inline std::uint64_t event_set_hash(BitSet const& events)
{
    std::uint64_t hash = 0;
    for (unsigned int i = 0; i < events.word_count(); ++i)
        hash ^= events.words()[i];
    return hash;
}

// The hash of a sequence of n items starts so; each item x then gives
// h = mix_hash(hash of x, h).
inline std::uint64_t sequence_hash_start(std::uint64_t n)
{
    return mix_hash(n, 193);
}

// The hash of a sequence of processes (0 for a null one).
template <class Processes>
std::uint64_t process_sequence_hash(Processes const& processes)
{
    std::uint64_t hash = sequence_hash_start(processes.size());
    for (ProcessPtr const& process : processes)
        hash = mix_hash(process ? process->hash_code() : 0, hash);
    return hash;
}

// The hash of the event pair (a, b).
inline std::uint64_t event_pair_hash(unsigned int a, unsigned int b)
{
    return mix_hash(b, a);
}

// The hash of a process that may still be null.
inline std::uint64_t hash_or_zero(ProcessPtr const& process)
{
    return process ? process->hash_code() : 0;
}

// A heading, a line break, then the set indented by 4 more: how processes and
// operators defined by an event set describe themselves.
void describe_event_set(SessionPrinter& printer, char const* heading, BitSet const& events);

// Stops the program: the compiler asked the named class a question it never asks of it.
[[noreturn]] void question_never_asked(char const* class_name, char const* question);

} // namespace Corvane::ProcessCompiler::CSP
