/*
 * Builds random process terms by recursion: draws from one random engine decide a term's operator,
 * its events and its machines. Arguments get a depth one smaller, so the recursion ends in leaves
 * at depth zero at the latest. Each draw advances the engine, so adding or removing one changes
 * what a seed gives from there on.
 */
#include "term_generator.h"

namespace Corvane::ProcessCompiler::Testing {

TermPtr TermGenerator::term(unsigned int depth)
{
    if (depth == 0 || below(4) == 0)
        return leaf();
    auto const sub = [&] { return term(depth - 1); };
    auto const list = [&] {
        std::vector<TermPtr> arguments(list_length());
        for (TermPtr& argument : arguments)
            argument = sub();
        return arguments;
    };
    if (operators_ && below(2) == 0)
        return operator_over(below(9), sub);
    // Values 7 and 8 both reach the default, so a sequential composition is twice as likely here
    // as each of the other operators.
    switch (below(9)) {
    case 0: return prefix_term(prefix_event(), sub());
    case 1: return set_term(Term::EventSetPrefix, event_set(), sub());
    case 2: return operator_term(Term::ExternalChoice, list());
    case 3: return operator_term(Term::InternalChoice, list());
    case 4: return operator_term(Term::SlidingChoice, {sub(), sub()});
    case 5: return operator_term(Term::Interrupt, {sub(), sub()});
    case 6: return operator_term(Term::Interleave, list());
    default: return operator_term(Term::SequentialComposition, {sub(), sub()});
    }
}

TermPtr TermGenerator::leaf()
{
    switch (below(5)) {
    case 0: return stop_term();
    case 1: return prefix_term(2, stop_term());
    case 2: return set_term(Term::Run, event_set());
    case 3: return set_term(Term::Chaos, event_set());
    default: return machine_leaf();
    }
}

std::shared_ptr<ExplicitMachine const> TermGenerator::machine()
{
    unsigned int const states = 1 + below(4);
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> transitions;
    // Targets are drawn below the state count, so they name existing states; a transition may
    // repeat, and a state may be unreachable from the root.
    for (unsigned int source = 0; source < states; ++source)
        for (unsigned int k = below(4); k > 0; --k)
            transitions.emplace_back(source, 1 + below(5), below(states));
    return explicit_machine(next_machine_++, states, std::move(transitions));
}

std::vector<unsigned int> TermGenerator::event_set()
{
    std::vector<unsigned int> events;
    for (unsigned int event = 3; event <= 5; ++event)
        if (below(2) == 1)
            events.push_back(event);
    return events;
}

std::vector<unsigned int> TermGenerator::set_maybe_with_tick()
{
    std::vector<unsigned int> events = event_set();
    // Tick is 2, below the smallest event that event_set() gives, so inserting it in front keeps
    // the events ascending.
    if (below(4) == 0)
        events.insert(events.begin(), 2);
    return events;
}

std::vector<std::pair<unsigned int, unsigned int>> TermGenerator::event_pairs()
{
    std::vector<std::pair<unsigned int, unsigned int>> pairs(below(4));
    for (auto& pair : pairs)
        pair = {3 + below(3), 3 + below(3)};
    return pairs;
}

unsigned int TermGenerator::prefix_event()
{
    // Choice 0 gives tau (1); choices 1, 2 and 3 give 3, 4 and 5, so tick (2) is never drawn.
    unsigned int const choice = below(4);
    return choice == 0 ? 1 : choice + 2;
}

} // namespace Corvane::ProcessCompiler::Testing
