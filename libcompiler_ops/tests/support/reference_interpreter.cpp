/*
 * Derives a term's transitions by structural recursion: reference_transitions picks the rule of
 * the term's kind, and the rule asks reference_transitions for the moves of the arguments and
 * rebuilds the term around the successors. explore_term repeats this from state to state, telling
 * states apart by text. compare_random_terms then sets that result against the exploration of the
 * process to_process makes of the same term. Terms are shared between states, so the rules build
 * new terms and leave existing ones as they are.
 */
#include "reference_interpreter.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "lts/events.h"
#include "term_generator.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

// Has to agree with OpsTestSession::termination_event, which also answers 2.
constexpr unsigned int tick = 2;

// Replaces one argument in a copy of the list, so the given term, which other states may still
// hold, keeps its own arguments. The remaining fields, such as events and pairs, carry over
// through with_arguments.
TermPtr with_argument(TermPtr const& term, std::size_t i, TermPtr const& argument)
{
    std::vector<TermPtr> arguments = term->arguments;
    arguments[i] = argument;
    return with_arguments(*term, std::move(arguments));
}

bool member(std::vector<unsigned int> const& events, unsigned int event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Every argument's transitions, computed once.
std::vector<TermTransitions> argument_transitions(TermPtr const& term)
{
    std::vector<TermTransitions> all;
    for (TermPtr const& argument : term->arguments)
        all.push_back(reference_transitions(argument));
    return all;
}

// Every way the arguments in `taking_part` can perform the event together,
// the others keeping their terms: (tick, STOP) for a termination, else the
// term over the successors. Nothing when one of them cannot.
void joint(TermPtr const& term, std::vector<TermTransitions> const& moves, std::vector<bool> const& taking_part,
           unsigned int event, unsigned int reported, TermTransitions& out)
{
    // Begins with a single combination, the arguments as they stand, and lets each participant
    // multiply it. If the first participant has two transitions on the event and the second has
    // three, the result is 2 * 3 = 6 combinations.
    std::vector<std::vector<TermPtr>> combinations{term->arguments};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!taking_part[i])
            continue;
        // Stays empty when this participant has no transition on the event. Later participants
        // then have nothing to extend, so one refusal blocks the whole joint step.
        std::vector<std::vector<TermPtr>> extended;
        for (auto const& [e, next] : moves[i])
            if (e == event)
                for (auto combination : combinations) {
                    combination[i] = next;
                    extended.push_back(std::move(combination));
                }
        combinations = std::move(extended);
    }
    // After tick the successors are dropped and the target is STOP, so the differing states in
    // which the arguments terminated do not produce differing targets.
    for (auto& combination : combinations)
        out.emplace_back(reported, event == tick ? stop_term() : with_arguments(*term, std::move(combination)));
}

// Events of the arguments' alphabets in joint steps, the rest one argument at a time.
void generalised_parallel(TermPtr const& term, TermTransitions& out)
{
    std::vector<TermTransitions> const moves = argument_transitions(term);
    // Must come before the joint steps: with no arguments, joint would still hold one empty
    // combination and would report each synchronised event as a loop back to the term.
    if (moves.empty()) {
        out.emplace_back(tick, stop_term()); // SKIP
        return;
    }
    std::vector<unsigned int> together = term->events;
    // Adding tick to the synchronised events makes termination wait for all the arguments, and
    // also keeps the loop below from letting one argument terminate alone. Tau takes the
    // independent path as long as it is not among the term's events.
    together.push_back(tick);
    for (std::size_t i = 0; i < moves.size(); ++i)
        for (auto const& [event, next] : moves[i])
            if (!member(together, event))
                out.emplace_back(event, with_argument(term, i, next));
    for (unsigned int event : together)
        joint(term, moves, std::vector<bool>(moves.size(), true), event, event, out);
}

void alphabetised_parallel(TermPtr const& term, TermTransitions& out)
{
    std::vector<TermTransitions> const moves = argument_transitions(term);
    if (moves.empty()) {
        out.emplace_back(tick, stop_term()); // SKIP
        return;
    }
    // The alphabets correspond to the arguments by position, and joint reads one taking_part entry
    // per argument, so both lists need the same length. With tick in each alphabet, termination
    // involves all the arguments.
    std::vector<std::vector<unsigned int>> alphabets = term->alphabets;
    for (auto& alphabet : alphabets)
        alphabet.push_back(tick);
    // Tau is the one event an argument performs regardless of its alphabet. Its other events count
    // only in the joint steps below, so an event outside the argument's own alphabet is blocked.
    for (std::size_t i = 0; i < moves.size(); ++i)
        for (auto const& [event, next] : moves[i])
            if (event == TAU)
                out.emplace_back(TAU, with_argument(term, i, next));
    // Runs from tick through a, b and c, the events 2 to 5 of OpsTestSession. An event with a
    // higher number would get no transition here, even if an alphabet lists it.
    for (unsigned int event = tick; event <= 5; ++event) {
        std::vector<bool> taking_part;
        for (auto const& alphabet : alphabets)
            taking_part.push_back(member(alphabet, event));
        // An event in nobody's alphabet has to be skipped, because joint without participants
        // would report it as a loop on the unchanged term.
        if (std::find(taking_part.begin(), taking_part.end(), true) != taking_part.end())
            joint(term, moves, taking_part, event, event, out);
    }
}

// Expects exactly two arguments. The first component of a link belongs to the left one and the
// second to the right one.
void linked_parallel(TermPtr const& term, TermTransitions& out)
{
    std::vector<TermTransitions> const moves = argument_transitions(term);
    auto links = term->pairs;
    // Linking tick with itself stops either side from terminating alone and makes the pair loop
    // below produce the common termination.
    links.emplace_back(tick, tick);
    for (std::size_t i = 0; i < 2; ++i)
        for (auto const& [event, next] : moves[i]) {
            // Being linked depends on the side. With the link (a, b), the left argument cannot
            // perform a alone but can still perform b, and for the right argument it is the other
            // way round.
            bool linked = false;
            for (auto const& link : links)
                linked = linked || (i == 0 ? link.first : link.second) == event;
            if (!linked)
                out.emplace_back(event, with_argument(term, i, next));
        }
    // A linked pair of events becomes an internal step of both sides. With the link (a, b), a on
    // the left and b on the right give one tau; the tick link stays visible and ends in STOP.
    for (auto const& [left, right] : links)
        for (auto const& [p_event, p_next] : moves[0])
            for (auto const& [q_event, q_next] : moves[1])
                if (p_event == left && q_event == right)
                    out.emplace_back(left == tick ? tick : TAU,
                                     left == tick ? stop_term() : with_arguments(*term, {p_next, q_next}));
}

void renaming(TermPtr const& term, TermTransitions& out)
{
    // A renaming can be one to many: with the pairs (a, b) and (a, c), a transition on a yields
    // one on b and one on c, and none on a. Events without a pair, tau among them, keep their
    // number.
    for (auto const& [event, next] : reference_transitions(term->arguments[0])) {
        bool renamed = false;
        for (auto const& [from, to] : term->pairs)
            if (from == event) {
                renamed = true;
                out.emplace_back(to, with_argument(term, 0, next));
            }
        if (event == tick)
            out.emplace_back(tick, stop_term());
        else if (!renamed)
            out.emplace_back(event, with_argument(term, 0, next));
    }
}

void exception(TermPtr const& term, TermTransitions& out)
{
    // Tick is tested first, so termination ends the term even if tick is listed. A listed event
    // hands over to the second argument as it was written and drops the first one's successor; the
    // rest, including tau, keeps the handler in place.
    for (auto const& [event, next] : reference_transitions(term->arguments[0])) {
        if (event == tick)
            out.emplace_back(tick, stop_term());
        else if (member(term->events, event))
            out.emplace_back(event, term->arguments[1]);
        else
            out.emplace_back(event, with_argument(term, 0, next));
    }
}

// P [+A+] Q: A jointly and the choice stays; tau moves an argument; the rest resolves.
void synchronising_external_choice(TermPtr const& term, TermTransitions& out)
{
    std::vector<TermTransitions> const moves = argument_transitions(term);
    // Without arguments there are no transitions at all, unlike the parallel operators, which
    // terminate in that case. Going on would make joint report the events as loops.
    if (moves.empty())
        return;
    for (std::size_t i = 0; i < moves.size(); ++i)
        for (auto const& [event, next] : moves[i]) {
            if (member(term->events, event))
                continue;
            if (event == tick)
                out.emplace_back(tick, stop_term());
            else
                out.emplace_back(event, event == TAU ? with_argument(term, i, next) : next);
        }
    // Tick is not added to these events, so a single argument can terminate the whole choice in
    // the loop above. On a listed event, all the arguments advance and remain under the operator.
    for (unsigned int event : term->events)
        joint(term, moves, std::vector<bool>(moves.size(), true), event, event, out);
}

// P /+A+\ Q: A jointly; P alone otherwise; Q's tau keeps P, Q's other events discard it.
void synchronising_interrupt(TermPtr const& term, TermTransitions& out)
{
    std::vector<TermTransitions> const moves = argument_transitions(term);
    // Index 0 is the interrupted process and index 1 the interrupting one. Tick from either side
    // ends the whole term, because that test precedes the distinction between the sides.
    for (std::size_t i = 0; i < 2; ++i)
        for (auto const& [event, next] : moves[i]) {
            if (member(term->events, event))
                continue;
            if (event == tick)
                out.emplace_back(tick, stop_term());
            else if (i == 0 || event == TAU)
                out.emplace_back(event, with_argument(term, i, next));
            else
                out.emplace_back(event, next);
        }
    for (unsigned int event : term->events)
        joint(term, moves, {true, true}, event, event, out);
}

// P [] Q: internal steps keep the choice, anything else resolves it.
void external_choice(TermPtr const& term, TermTransitions& out)
{
    // Tick gets no special treatment: it resolves the choice as a visible event does and leads to
    // the argument's own successor.
    for (std::size_t i = 0; i < term->arguments.size(); ++i)
        for (auto const& [event, next] : reference_transitions(term->arguments[i]))
            out.emplace_back(event, event == TAU ? with_argument(term, i, next) : next);
}

// P [> Q: the timeout, internal steps of P keeping it, anything else of P resolving it.
void sliding_choice(TermPtr const& term, TermTransitions& out)
{
    // The timeout is offered in every state that still has the operator, since tau steps of the
    // first argument rebuild the same kind of term.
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
    // Starts as true, so an interleaving of no arguments can terminate at once. Individual ticks
    // are only noted, and a single common one is reported after the loop however many tick
    // transitions the arguments have.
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
    // The first argument's successor after tick is discarded, and the second argument starts in
    // its place by a tau step.
    for (auto const& [event, next] : reference_transitions(term->arguments[0]))
        out.emplace_back(event == tick ? TAU : event,
                         event == tick ? term->arguments[1] : with_argument(term, 0, next));
}

void machine(TermPtr const& term, TermTransitions& out)
{
    for (auto const& [source, event, target] : term->machine->transitions)
        if (source == term->state)
            out.emplace_back(event, machine_term(term->machine, target));
}

} // namespace

// The recursion descends through operators and names without performing an event, so it ends only
// if each chain of names reaches a kind that needs no argument's transitions, such as Prefix or
// Stop. A definition that leads straight back to its own name would recurse without end.
TermTransitions reference_transitions(TermPtr const& term)
{
    TermTransitions out;
    switch (term->kind) {
    case Term::Stop: break;
    case Term::Prefix: out.emplace_back(term->event, term->arguments[0]); break;
    case Term::EventSetPrefix:
        for (unsigned int event : term->events)
            out.emplace_back(event, term->arguments[0]);
        break;
    case Term::ExternalChoice: external_choice(term, out); break;
    case Term::InternalChoice:
        for (TermPtr const& argument : term->arguments)
            out.emplace_back(TAU, argument);
        break;
    case Term::SlidingChoice: sliding_choice(term, out); break;
    case Term::Interrupt: interrupt(term, out); break;
    case Term::Interleave: interleave(term, out); break;
    case Term::SequentialComposition: sequential_composition(term, out); break;
    case Term::Run:
        for (unsigned int event : term->events)
            out.emplace_back(event, term);
        break;
    case Term::Chaos:
        // CHAOS(A) = STOP |~| ?x:A -> CHAOS(A)
        out.emplace_back(TAU, stop_term());
        // The set prefix has this very term as its argument, so after one of the events the state
        // is the same CHAOS again, with the same text.
        out.emplace_back(TAU, set_term(Term::EventSetPrefix, term->events, term));
        break;
    case Term::Machine: machine(term, out); break;
    case Term::GeneralisedParallel: generalised_parallel(term, out); break;
    case Term::AlphabetisedParallel: alphabetised_parallel(term, out); break;
    case Term::LinkedParallel: linked_parallel(term, out); break;
    case Term::Hide:
    case Term::Project:
        // The two kinds read the event list in opposite ways. With the list {a}, Hide turns a into
        // tau and leaves b, while Project leaves a and turns b into tau. Project spares tick even
        // when it is not listed.
        for (auto const& [event, next] : reference_transitions(term->arguments[0])) {
            bool const listed = member(term->events, event);
            bool const hidden = term->kind == Term::Hide ? listed : !listed && event != tick;
            out.emplace_back(hidden ? TAU : event, with_argument(term, 0, next));
        }
        break;
    case Term::Rename: renaming(term, out); break;
    case Term::Exception: exception(term, out); break;
    case Term::SynchronisingExternalChoice: synchronising_external_choice(term, out); break;
    case Term::SynchronisingInterrupt: synchronising_interrupt(term, out); break;
    // Unfolding a name takes no step of its own, so the name has exactly the transitions of its
    // definition. A compression is looked through in the same way.
    case Term::Name: return reference_transitions(term->definitions->at(term->name));
    case Term::Compressed: return reference_transitions(term->arguments[0]);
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
    return explore(
        term, ids, [](TermPtr const& state) { return state->text(); }, visit, max_states);
}

Differential compare_random_terms(unsigned int count, bool operators)
{
    Differential result;
    // A seed whose term is too large does not count towards the total, so later seeds make up for
    // it. The same arguments walk through the same seeds, which makes the seed in the failure text
    // enough to find the term again.
    for (std::uint32_t seed = 0; result.compared < count; ++seed) {
        TermGenerator generator(seed, operators);
        TermPtr const term = generator.term(4);
        TransitionSystem expected;
        try {
            // A std::runtime_error here is taken to mean more than 5000 states. The process side
            // is explored outside the try block, so an exception from there reaches the caller.
            expected = explore_term(term, 5000);
        } catch (std::runtime_error const&) {
            ++result.too_large;
            continue;
        }
        TransitionSystem const found = explore_process(to_process(*term));
        // Stops at the first mismatch and returns both systems as text; the terms compared before
        // it stay counted.
        if (found.initial_events() != expected.initial_events() || !strongly_bisimilar(found, expected)) {
            result.failure = "seed " + std::to_string(seed) + ": " + term->text() + "\nfound:\n" + found.text() +
                             "expected:\n" + expected.text();
            return result;
        }
        ++result.compared;
    }
    return result;
}

} // namespace Corvane::ProcessCompiler::Testing
