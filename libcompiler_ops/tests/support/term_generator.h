#pragma once

// Random small process terms for differential tests, reproducible from a
// seed: leaves STOP, SKIP (tick then STOP), RUN and CHAOS over random subsets
// of {a, b, c}, and explicit machines of 1 to 4 states with tau and tick;
// operators with 0 to 3 arguments where they take a list.

#include <cstdint>
#include <random>
#include <vector>

#include "term.h"

namespace Corvane::ProcessCompiler::Testing {

// Used by one thread; every term it makes depends only on the seed and the calls made.
class TermGenerator {
public:
    explicit TermGenerator(std::uint32_t seed) : random_(seed) {}

    // A term of at most the given depth of operators above its leaves.
    TermPtr term(unsigned int depth);
    TermPtr leaf();
    // A machine leaf at its root.
    TermPtr machine_leaf() { return machine_term(machine(), 0); }
    // 1 to 4 states, each with 0 to 3 transitions over tau, tick, a, b and c.
    std::shared_ptr<ExplicitMachine const> machine();
    // A subset of {a, b, c}, ascending, possibly empty.
    std::vector<unsigned int> event_set();
    // One of tau, a, b and c.
    unsigned int prefix_event();
    // 0 to 3.
    unsigned int list_length() { return below(4); }
    unsigned int below(unsigned int n) { return std::uniform_int_distribution<unsigned int>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
    unsigned int next_machine_ = 0;
};

} // namespace Corvane::ProcessCompiler::Testing
