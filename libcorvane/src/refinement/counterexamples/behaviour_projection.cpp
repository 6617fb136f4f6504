// Which behaviours can be searched for in another machine, the search, and
// the reading of its answer.
#include "refinement/counterexamples/behaviour.h"

#include <algorithm>
#include <deque>

#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "lts/high_level_machine.h"
#include "lts/high_level_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/refinement_assertion.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

namespace Corvane {

// The search is a refinement check of machine against a SPEC process built
// from the behaviour; its first counterexample holds the answer.
std::unique_ptr<Behaviour> Behaviour::project_behaviour_onto_machine(MachinePtr const& machine, Node const& node,
                                                                     Task* task, Canceller* canceller) const
{
    // There may be nothing to search for: a trace without a final event and without a visible
    // event yields no assertion.
    boost::intrusive_ptr<Assertion> assertion = behaviour_assertion(machine, node);
    if (assertion == nullptr)
        return nullptr;
    assertion->set_desired_counterexamples(1);
    assertion->execute(task, canceller);
    // This test comes before the counterexamples are read, because a cancelled search proves
    // nothing either way. Null therefore means both "not found" and "cancelled", and the caller
    // has to ask the canceller which it was.
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    if (assertion->counterexamples().empty())
        return nullptr;
    // The cast is unchecked. It rests on the behaviour_assertion methods building their assertions
    // through refinement(), so a new kind of behaviour has to do the same.
    auto const& found = static_cast<SpecificationViolationCounterexample const&>(*assertion->counterexamples().front());
    return extract_behaviour_from_implementation(found.implementation_behaviour());
}

bool Behaviour::can_create_behaviour_assertion() const
{
    return false;
}

// A trace needs a final event, or a visible event in it to end on instead.
bool TraceBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty() && (event_ != INVALID_EVENT || std::any_of(trace().begin(), trace().end(),
                                                                           [](unsigned int e) { return e > TAU; }));
}

bool MinAcceptanceBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty();
}

bool DivergenceBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty();
}

bool LoopBehaviour::can_create_behaviour_assertion() const
{
    return !node_path().empty();
}

// Callers have to ask this first, since behaviour_assertion panics for a segmented behaviour.
bool SegmentedBehaviour::can_create_behaviour_assertion() const
{
    return false;
}

namespace {

// Depends on the numbering of events: whatever is numbered above TAU counts as visible.
bool is_visible(unsigned int event)
{
    return event > TAU;
}

// Null entries at the end of the path are skipped; the result is null when the path is empty or
// holds nothing else. The node still belongs to the path.
Node const* last_present(std::vector<std::unique_ptr<Node>> const& nodes)
{
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (*node != nullptr)
            return node->get();
    return nullptr;
}

// Positions of a loop's visible events in the order the loop runs them: after
// the last entry the walk goes on at the loop start. The repeated part must
// hold a visible event.
class VisibleCursor {
public:
    explicit VisibleCursor(LoopBehaviour const& loop) : trace_(loop.trace()), loop_start_(loop.loop_start_index())
    {
        // One past the end serves as the state before the first step, from which advance goes to
        // index 0 and not to the loop start.
        position_ = trace_.size();
        advance();
    }

    unsigned int event() const { return trace_[position_]; }
    std::size_t position() const { return position_; }
    void advance()
    {
        // With four visible events and loop start 2 the positions run 0, 1, 2, 3, 2, 3 and so on.
        // If the repeated part held no visible event, this loop would never end.
        do
            position_ = position_ + 1 >= trace_.size() ? (position_ >= trace_.size() ? 0 : loop_start_) : position_ + 1;
        while (!is_visible(trace_[position_]));
    }

private:
    // Held by reference, so the behaviour must outlive the cursor.
    std::vector<unsigned int> const& trace_;
    std::size_t loop_start_;
    std::size_t position_;
};

std::vector<unsigned int> visible_events(std::vector<unsigned int>::const_iterator begin,
                                         std::vector<unsigned int>::const_iterator end)
{
    std::vector<unsigned int> events;
    std::copy_if(begin, end, std::back_inserter(events), is_visible);
    return events;
}

boost::intrusive_ptr<Assertion> refinement(SemanticModel const& model, MachinePtr const& specification,
                                           MachinePtr const& implementation, Node const& root)
{
    return new RefinementAssertion(model, specification, implementation, nullptr, &root);
}

// A state that may refuse every event.
template <class Explicit>
void make_stable(Explicit& machine, unsigned int state)
{
    machine.add_min_acceptances(state, {boost::shared_ptr<BitSet>(new BitSet())});
}

// From the root (made now), one state per visible event of the trace, each
// stable and leading to the sink on every other event of the alphabet; the
// last state is returned and leads to the sink on every event.
template <class Explicit>
unsigned int add_trace_states(Explicit& machine, unsigned int sink, std::vector<unsigned int> const& trace,
                              BitSet const& alphabet)
{
    // For the trace a, TAU, b over the alphabet {a, b, c} this makes three states. The root goes
    // by a to the second state, which goes by b to the third; every other event leads to the sink.
    // The TAU gets no state, so the implementation may take its internal steps anywhere.
    unsigned int current = machine.create_node();
    machine.set_enumerated_root(current);
    for (unsigned int wanted : visible_events(trace.begin(), trace.end())) {
        make_stable(machine, current);
        unsigned int const next = machine.create_node();
        machine.add_transition(current, wanted, next);
        for (unsigned int event : alphabet)
            if (event != wanted)
                machine.add_transition(current, event, sink);
        current = next;
    }
    // The last state gets no acceptances here. The caller must add them, as they decide what
    // counts as a violation once the trace was performed.
    for (unsigned int event : alphabet)
        machine.add_transition(current, event, sink);
    return current;
}

} // namespace

boost::intrusive_ptr<Assertion> TraceBehaviour::behaviour_assertion(MachinePtr const& machine, Node const& node) const
{
    std::vector<unsigned int> prefix = trace();
    unsigned int final_event = event_;
    if (final_event == INVALID_EVENT) {
        // Without a final event the last visible one takes its place: a, TAU, b, TAU is searched
        // for as the prefix a, TAU followed by b. extract_behaviour_from_implementation later puts
        // that event back into the trace.
        auto last = std::find_if(prefix.rbegin(), prefix.rend(), is_visible);
        if (last == prefix.rend())
            return nullptr;
        final_event = *last;
        // The base of a reverse iterator points one past its element, so std::prev is needed to
        // erase the final event itself along with the TAUs after it.
        prefix.erase(std::prev(last.base()), prefix.end());
    }
    MachinePtr specification = construct_anti_refinement_specification(prefix, machine->alphabet(false), final_event);
    return refinement(TracesModel::instance(), specification, machine, node);
}

boost::intrusive_ptr<Assertion> MinAcceptanceBehaviour::behaviour_assertion(MachinePtr const& machine,
                                                                            Node const& node) const
{
    BitSet const alphabet = machine->alphabet(false);
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> specification(new EnumeratedMachineWithAcceptances());
    unsigned int const sink = specification->create_node();
    // The sink accepts every event and may refuse every event, so an implementation that leaves
    // the trace can no longer violate the specification.
    for (unsigned int event : alphabet)
        specification->add_transition(sink, event, sink);
    make_stable(*specification, sink);
    unsigned int const last = add_trace_states(*specification, sink, trace(), alphabet);
    EnumeratedMachineWithAcceptances::AcceptanceList acceptances;
    // The last state must offer at least one event outside the wanted acceptance. With alphabet
    // {a, b, c} and acceptance {a} the list is {b}, {c}: a stable state offering only a contains
    // neither and is the violation sought, while one offering a and b contains {b} and passes.
    for (unsigned int event : alphabet)
        if (!min_acceptance_.member(event)) {
            acceptances.emplace_back(new BitSet());
            acceptances.back()->insert(event);
        }
    specification->add_min_acceptances(last, acceptances);
    specification->finalise();
    return refinement(FailuresModel::instance(), specification, machine, node);
}

boost::intrusive_ptr<Assertion> DivergenceBehaviour::no_divergence_assertion(std::vector<unsigned int> const& trace,
                                                                             MachinePtr const& machine,
                                                                             Node const& node)
{
    BitSet const alphabet = machine->alphabet(false);
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> specification(new EnumeratedMachineWithDivergences());
    unsigned int const sink = specification->create_node();
    // A divergent specification state permits everything in this model, so whatever happens off
    // the trace is allowed. The states along the trace are not marked and may refuse every event,
    // which leaves divergence as the only way to violate them.
    specification->mark_as_divergent(sink);
    specification->add_min_acceptances(sink, {});
    unsigned int const last = add_trace_states(*specification, sink, trace, alphabet);
    make_stable(*specification, last);
    specification->finalise();
    return refinement(FailuresDivergencesModel::instance(), specification, machine, node);
}

std::unique_ptr<Behaviour> DivergenceBehaviour::extract_divergence(std::vector<unsigned int> const& trace,
                                                                   Behaviour const& found)
{
    // A divergence after only part of the trace violates the same specification, so the whole
    // sequence of visible events is compared. TAUs are left out because the other machine may take
    // them at different places.
    if (visible_events(found.trace().begin(), found.trace().end()) != visible_events(trace.begin(), trace.end()))
        return nullptr;
    return found.clone();
}

std::unique_ptr<Behaviour> DivergenceBehaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    return extract_divergence(trace(), implementation_behaviour);
}

boost::intrusive_ptr<Assertion> DivergenceBehaviour::behaviour_assertion(MachinePtr const& machine,
                                                                         Node const& node) const
{
    return no_divergence_assertion(trace(), machine, node);
}

boost::intrusive_ptr<Assertion> LoopBehaviour::behaviour_assertion(MachinePtr const& machine, Node const& node) const
{
    // Such a loop is searched for as a divergence after its trace. The extraction branches on the
    // same flag and must stay in step with this.
    if (tau_loop_)
        return DivergenceBehaviour::no_divergence_assertion(trace(), machine, node);
    // Records for extract_behaviour_from_implementation how this search was set up, even though
    // the method is const. The answer must be extracted before another search starts on the same
    // behaviour.
    lazily_wrapped_ = false;
    MachinePtr const lasso = construct_machine_for_trace();
    // The loop is found as a divergence: the machine runs in step with a lasso that performs only
    // this loop's visible events, and the events of the repeated part are hidden. If both can
    // repeat that part for ever, the product performs TAU for ever.
    BitSet hidden;
    for (unsigned int event : visible_events(trace().begin() + loop_start_index_, trace().end()))
        hidden.insert(event);
    MachinePtr searched = machine;
    std::unique_ptr<Node> start = node.clone();
    // A machine with neither view is wrapped so that it can be a component of the product. The
    // wrapper adds a level to the division, which the extraction has to undo.
    if (machine->view_as_enumerated_machine() == nullptr && machine->view_as_high_level_machine() == nullptr) {
        searched = new LazyEnumeratedMachine(machine, node);
        start = searched->root_node();
        lazily_wrapped_ = true;
    }
    BitSet const alphabet = machine->alphabet(false);
    HighLevelMachine::UnCompiledFormat format;
    format.components = {0, 1};
    // The machine may take its own TAU while the lasso waits; the lasso has none. Every other
    // event needs both components.
    format.rules.push_back({TAU, 0, {{1, TAU}}, {}});
    // Hiding goes by event and not by position: with prefix a and repeated part a, b, the a of the
    // prefix turns into TAU as well. The product's own trace thus cannot be compared with this
    // loop, and the extraction reads the machine's part instead.
    for (unsigned int event : alphabet)
        format.rules.push_back({hidden.member(event) ? TAU : event, 0, {{0, event}, {1, event}}, {}});
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>();
    formats->push_back(std::move(format));
    // The order of the components matters: the extraction takes child 1 of the division as the
    // searched machine's behaviour.
    boost::intrusive_ptr<HighLevelMachine> product(new HighLevelMachine({lasso, searched}, formats, 0));
    product->compile(nullptr, nullptr);
    std::vector<std::unique_ptr<Node>> starts;
    starts.push_back(lasso->root_node());
    starts.push_back(std::move(start));
    std::unique_ptr<Node> product_start = product->undivide_node(0, starts);
    CORVANE_ASSERT(product_start != nullptr);

    // One stable state that allows and may refuse every event, so only a divergence of the product
    // violates it. That may also be a divergence by the machine's own TAUs, which the extraction
    // has to reject.
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> specification(new EnumeratedMachineWithAcceptances());
    unsigned int const only = specification->create_node();
    specification->set_enumerated_root(only);
    for (unsigned int event : alphabet)
        specification->add_transition(only, event, only);
    make_stable(*specification, only);
    specification->finalise();
    return refinement(FailuresDivergencesModel::instance(), specification, product, *product_start);
}

boost::intrusive_ptr<Assertion> SegmentedBehaviour::behaviour_assertion(MachinePtr const&, Node const&) const
{
    panic("SegmentedBehaviour::behaviour_assertion: a segmented behaviour cannot be searched for in another machine");
}

// The default suits searches whose counterexample is already the behaviour wanted; kinds that
// reshape the search or must check its answer override it.
std::unique_ptr<Behaviour> Behaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    return implementation_behaviour.clone();
}

std::unique_ptr<Behaviour> TraceBehaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    // The search used the behaviour's own final event, so its answer needs no change.
    if (event_ != INVALID_EVENT)
        return implementation_behaviour.clone();
    if (implementation_behaviour.type() != Type::trace)
        return nullptr;
    auto const& found = static_cast<TraceBehaviour const&>(implementation_behaviour);
    Node const* last = last_present(found.node_path());
    if (last == nullptr)
        return nullptr;
    // The found path stops before the event that behaviour_assertion split off. For a sought trace
    // a, b it holds the trace a with event b; taking b from the last node and appending both gives
    // the trace a, b with no final event. Any target of that event will do, so the first is used.
    std::vector<std::unique_ptr<Node>> targets = found.machine()->afters(*last, found.event());
    if (targets.empty())
        return nullptr;
    std::vector<std::unique_ptr<Node>> nodes = Corvane::clone(found.node_path());
    nodes.push_back(std::move(targets.front()));
    std::vector<unsigned int> trace = found.trace();
    trace.push_back(found.event());
    return std::make_unique<TraceBehaviour>(found.machine(), nodes, trace, INVALID_EVENT);
}

std::unique_ptr<Behaviour> LoopBehaviour::extract_behaviour_from_implementation(
    Behaviour const& implementation_behaviour) const
{
    if (tau_loop_)
        return DivergenceBehaviour::extract_divergence(trace(), implementation_behaviour);
    // Splits the product's divergence into the lasso's part and the machine's part, where the
    // hidden events show again under their own names.
    std::unique_ptr<Behaviours> children = implementation_behaviour.divide(nullptr, nullptr);
    if (children == nullptr || children->empty())
        return nullptr;
    std::unique_ptr<Behaviour> taken = std::move(children->at(1));
    if (lazily_wrapped_) {
        std::unique_ptr<Behaviours> inner = taken->divide(nullptr, nullptr);
        if (inner == nullptr || inner->empty())
            return nullptr;
        taken = std::move(inner->at(0));
    }
    // The machine's part may be of another kind than a loop, and then it is no answer.
    if (taken->type() != Type::loop)
        return nullptr;
    auto const& candidate = static_cast<LoopBehaviour const&>(*taken);
    auto count = [](auto begin, auto end, auto counted) { return std::count_if(begin, end, counted); };
    auto const not_tau = [](unsigned int event) { return event != TAU; };
    auto const& trace = this->trace();
    auto const& found = candidate.trace();
    auto const split = trace.begin() + loop_start_index_;
    auto const found_split = found.begin() + candidate.loop_start_index();
    // The prefix and the repeated part found may be longer than those sought, for instance when
    // the loop was unrolled once, but not shorter. This turns down a repeated part made of TAUs
    // alone, which is the machine diverging by itself.
    if (count(found.begin(), found_split, not_tau) < count(trace.begin(), split, is_visible) ||
        count(found_split, found.end(), not_tau) < count(split, trace.end(), is_visible))
        return nullptr;
    // Each event found must be the next one this loop would perform, starting from its beginning
    // and wrapping to the loop start as often as needed.
    VisibleCursor matched(*this);
    for (unsigned int event : found) {
        if (event == TAU)
            continue;
        if (event != matched.event())
            return nullptr;
        matched.advance();
    }
    // The repeated part found must also end where it began within this loop. For a sought loop a,
    // b, a found loop a, b, a passes the checks above, but it begins at position 0 and ends at
    // position 1; repeating it would give a, a, which this loop never does.
    VisibleCursor phase(*this);
    std::size_t noted = 0;
    for (std::size_t i = 0; i <= found.size(); ++i) {
        if (i == candidate.loop_start_index())
            noted = phase.position();
        if (i < found.size() && found[i] != TAU)
            phase.advance();
    }
    if (phase.position() != noted)
        return nullptr;
    return taken;
}

MachinePtr LoopBehaviour::construct_machine_for_trace() const
{
    std::vector<unsigned int> events;
    // The loop start counted in visible events. For the trace a, TAU, b, c with loop start 2 it is
    // 1, and the states become s0 by a to s1, by b to s2, and by c back to s1.
    std::size_t loop_position = 0;
    for (std::size_t i = 0; i < trace().size(); ++i) {
        if (i == loop_start_index_)
            loop_position = events.size();
        if (is_visible(trace()[i]))
            events.push_back(trace()[i]);
    }
    boost::intrusive_ptr<MutableEnumeratedMachine> lasso(new MutableEnumeratedMachine());
    unsigned int current = lasso->create_node();
    lasso->set_enumerated_root(current);
    unsigned int loop_state = current;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Has to come before the closing transition is added, because a repeated part with a
        // single visible event starts and closes at the same state.
        if (i == loop_position)
            loop_state = current;
        if (i + 1 == events.size()) {
            lasso->add_transition(current, events[i], loop_state);
        } else {
            unsigned int const next = lasso->create_node();
            lasso->add_transition(current, events[i], next);
            current = next;
        }
    }
    lasso->finalise();
    return lasso;
}

} // namespace Corvane
