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
    // With `operators`, terms mix the operator classes (parallels, hiding,
    // renaming...) with the processes; otherwise only the processes.
    explicit TermGenerator(std::uint32_t seed, bool operators = false) : random_(seed), operators_(operators) {}

    // A term of at most the given depth of operators above its leaves.
    TermPtr term(unsigned int depth);
    // One of the operator classes over the given generator of arguments.
    template <class Argument>
    TermPtr operator_over(unsigned int kind, Argument const& argument);
    TermPtr leaf();
    // A machine leaf at its root.
    TermPtr machine_leaf() { return machine_term(machine(), 0); }
    // 1 to 4 states, each with 0 to 3 transitions over tau, tick, a, b and c.
    std::shared_ptr<ExplicitMachine const> machine();
    // A subset of {a, b, c}, ascending, possibly empty.
    std::vector<unsigned int> event_set();
    // A subset of {a, b, c}, with tick added one time in four.
    std::vector<unsigned int> set_maybe_with_tick();
    // 0 to 3 pairs over a, b and c.
    std::vector<std::pair<unsigned int, unsigned int>> event_pairs();
    // One of tau, a, b and c.
    unsigned int prefix_event();
    // 0 to 3.
    unsigned int list_length() { return below(4); }
    unsigned int below(unsigned int n) { return std::uniform_int_distribution<unsigned int>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
    bool operators_;
    unsigned int next_machine_ = 0;
};

template <class Argument>
TermPtr TermGenerator::operator_over(unsigned int kind, Argument const& argument)
{
    auto const list = [&](unsigned int n) {
        std::vector<TermPtr> arguments(n);
        for (TermPtr& item : arguments)
            item = argument();
        return arguments;
    };
    auto term = std::make_shared<Term>();
    switch (kind % 9) {
    case 0:
        term->kind = Term::GeneralisedParallel;
        term->events = event_set();
        term->arguments = list(list_length());
        break;
    case 1:
        term->kind = Term::AlphabetisedParallel;
        term->arguments = list(list_length());
        for (std::size_t i = 0; i < term->arguments.size(); ++i)
            term->alphabets.push_back(event_set());
        break;
    case 2:
        term->kind = Term::LinkedParallel;
        term->pairs = event_pairs();
        term->arguments = list(2);
        break;
    case 3:
        term->kind = Term::Hide;
        term->events = event_set();
        term->arguments = list(1);
        break;
    case 4:
        term->kind = Term::Project;
        term->events = event_set();
        term->arguments = list(1);
        break;
    case 5:
        term->kind = Term::Rename;
        term->pairs = event_pairs();
        term->arguments = list(1);
        break;
    case 6:
        term->kind = Term::Exception;
        term->events = event_set();
        term->arguments = list(2);
        break;
    case 7:
        term->kind = Term::SynchronisingExternalChoice;
        term->events = set_maybe_with_tick();
        term->arguments = list(list_length());
        break;
    default:
        term->kind = Term::SynchronisingInterrupt;
        term->events = set_maybe_with_tick();
        term->arguments = list(2);
        break;
    }
    return term;
}

} // namespace Corvane::ProcessCompiler::Testing
