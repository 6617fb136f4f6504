/*
 * Builds the text that tells what SPEC allowed in the state where its behaviour ends. The
 * constructor leaves the text empty, and set_event_set_mode must run before anything shows. Each
 * run finds that state, asks the machine for its events or acceptances and hands the finished text
 * to the base item.
 */
#include "gui/debug_viewer/error_items/specification_explanation_behaviour_error_item.h"

#include <boost/make_shared.hpp>

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/widgets/event_set_list.h"
#include "lts/bit_set.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane::GUI {

namespace {

// The counterexample types that SPEC's state explains.
constexpr unsigned int trace_counterexample = 2;
constexpr unsigned int failure_counterexample = 3;

} // namespace

// The counterexample and the alphabet are held by plain address, so both must outlive this item,
// while the session is kept alive by shared ownership.
SpecificationExplanationBehaviourErrorItem::SpecificationExplanationBehaviourErrorItem(
    SpecificationViolationCounterexample const& counterexample,
    std::shared_ptr<ProcessCompiler::Session> const& session, CounterexampleItem& counterexample_item,
    QGraphicsItem* parent)
    : TextBehaviourErrorItem(Theme::instance()->green_traffic_light_color(), counterexample_item, QString(), parent),
      counterexample_(&counterexample), alphabet_(&counterexample_item.alphabet()), session_(session)
{}

void SpecificationExplanationBehaviourErrorItem::set_event_set_mode(CounterexampleItem::EventSetMode mode)
{
    TextBehaviourErrorItem::set_event_set_mode(mode);

    Behaviour const& behaviour = counterexample_->specification_behaviour();
    Machine const& machine = *behaviour.machine();
    // The state at the end of SPEC's behaviour: its last recorded node. A path without any
    // recorded node has nothing to explain.
    Node const* node = nullptr;
    // Walks backwards past null entries, so a path of n0, n1, null ends at n1. If all entries are
    // null, node stays null and the text below stays empty.
    for (auto entry = behaviour.node_path().rbegin(); entry != behaviour.node_path().rend() && node == nullptr; ++entry)
        node = entry->get();

    SessionState const state = session_.get();
    QString text;
    if (node != nullptr && counterexample_->type() == trace_counterexample) {
        BitSet const initials = machine.initials(*node);
        if (mode == CounterexampleItem::maximal_refusals) {
            // Works on a copy, because difference changes its set in place and the alphabet
            // belongs to the counterexample item. With the alphabet {a, b, c} and the initials
            // {a}, the text lists b and c.
            BitSet refused = *alphabet_;
            refused.difference(initials);
            text = QStringLiteral("Refuses:\n") + qpretty_print(refused, state, true, false, -1);
        } else {
            text = QStringLiteral("Accepts:\n") + qpretty_print(initials, state, true, false, -1);
        }
    } else if (node != nullptr && counterexample_->type() == failure_counterexample) {
        std::vector<boost::shared_ptr<BitSet>> acceptances = machine.minimal_acceptances(*node);
        if (mode == CounterexampleItem::maximal_refusals) {
            std::vector<boost::shared_ptr<BitSet>> refusals;
            for (boost::shared_ptr<BitSet> const& acceptance : acceptances) {
                // Each acceptance gets a fresh copy of the alphabet. Taking away a minimal
                // acceptance leaves a maximal refusal: with {a, b, c}, the acceptances {a} and {b,
                // c} give the refusals {b, c} and {a}.
                auto refusal = boost::make_shared<BitSet>(*alphabet_);
                refusal->difference(*acceptance);
                refusals.push_back(refusal);
            }
            text = QStringLiteral("Allowed Refusals:\n") + print_event_set_list(refusals, state, true);
        } else {
            text = QStringLiteral("Allowed Acceptances:\n") + print_event_set_list(acceptances, state, true);
        }
    }
    // Also runs with an empty text, so that nothing from an earlier mode stays on screen.
    setText(text);
}

} // namespace Corvane::GUI
