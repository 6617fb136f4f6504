#include "reference_interpreter.h"

#include <string>
#include <unordered_map>

#include "lts/events.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

constexpr unsigned int tick = 2;

TermPtr with_argument(TermPtr const& term, std::size_t i, TermPtr const& argument)
{
    std::vector<TermPtr> arguments = term->arguments;
    arguments[i] = argument;
    return operator_term(term->kind, std::move(arguments));
}

// P [] Q: internal steps keep the choice, anything else resolves it.
void external_choice(TermPtr const& term, TermTransitions& out)
{
    for (std::size_t i = 0; i < term->arguments.size(); ++i)
        for (auto const& [event, next] : reference_transitions(term->arguments[i]))
            out.emplace_back(event, event == TAU ? with_argument(term, i, next) : next);
}

// P [> Q: the timeout, internal steps of P keeping it, anything else of P resolving it.
void sliding_choice(TermPtr const& term, TermTransitions& out)
{
    out.emplace_back(TAU, term->arguments[1]);
    for (auto const& [event, next] : reference_transitions(term->arguments[0]))
        out.emplace_back(event, event == TAU ? with_argument(term, 0, next) : next);
}

// P /\ Q: P runs until it terminates; Q's internal steps keep P, anything else of Q takes over.
void interrupt(TermPtr const& term, TermTransitions& out)
{
    for (auto const& [event, next] : reference_transitions(term->arguments[0]))
        out.emplace_back(event, event == tick ? stop_term() : with_argument(term, 0, next));
    for (auto const& [event, next] : reference_transitions(term->arguments[1]))
        out.emplace_back(event, event == TAU ? with_argument(term, 1, next) : next);
}

// ||| with distributed termination: all arguments terminate together.
void interleave(TermPtr const& term, TermTransitions& out)
{
    bool all_terminate = true;
    for (std::size_t i = 0; i < term->arguments.size(); ++i) {
        bool terminates = false;
        for (auto const& [event, next] : reference_transitions(term->arguments[i])) {
            if (event == tick)
                terminates = true;
            else
                out.emplace_back(event, with_argument(term, i, next));
        }
        all_terminate = all_terminate && terminates;
    }
    if (all_terminate)
        out.emplace_back(tick, stop_term());
}

// P ; Q: P's termination is hidden and Q starts.
void sequential_composition(TermPtr const& term, TermTransitions& out)
{
    for (auto const& [event, next] : reference_transitions(term->arguments[0]))
        out.emplace_back(event == tick ? TAU : event, event == tick ? term->arguments[1] : with_argument(term, 0, next));
}

void machine(TermPtr const& term, TermTransitions& out)
{
    for (auto const& [source, event, target] : term->machine->transitions)
        if (source == term->state)
            out.emplace_back(event, machine_term(term->machine, target));
}

} // namespace

TermTransitions reference_transitions(TermPtr const& term)
{
    TermTransitions out;
    switch (term->kind) {
    case Term::Stop:
        break;
    case Term::Prefix:
        out.emplace_back(term->event, term->arguments[0]);
        break;
    case Term::EventSetPrefix:
        for (unsigned int event : term->events)
            out.emplace_back(event, term->arguments[0]);
        break;
    case Term::ExternalChoice:
        external_choice(term, out);
        break;
    case Term::InternalChoice:
        for (TermPtr const& argument : term->arguments)
            out.emplace_back(TAU, argument);
        break;
    case Term::SlidingChoice:
        sliding_choice(term, out);
        break;
    case Term::Interrupt:
        interrupt(term, out);
        break;
    case Term::Interleave:
        interleave(term, out);
        break;
    case Term::SequentialComposition:
        sequential_composition(term, out);
        break;
    case Term::Run:
        for (unsigned int event : term->events)
            out.emplace_back(event, term);
        break;
    case Term::Chaos:
        // CHAOS(A) = STOP |~| ?x:A -> CHAOS(A)
        out.emplace_back(TAU, stop_term());
        out.emplace_back(TAU, set_term(Term::EventSetPrefix, term->events, term));
        break;
    case Term::Machine:
        machine(term, out);
        break;
    }
    return out;
}

TransitionSystem explore_term(TermPtr const& term, unsigned int max_states)
{
    // Terms are told apart by their texts.
    std::unordered_map<std::string, unsigned int> ids;
    auto const visit = [](TermPtr const& state, auto const& report) {
        for (auto const& [event, successor] : reference_transitions(state))
            report(event, successor);
    };
    return explore(term, ids, [](TermPtr const& state) { return state->text(); }, visit, max_states);
}

} // namespace Corvane::ProcessCompiler::Testing
