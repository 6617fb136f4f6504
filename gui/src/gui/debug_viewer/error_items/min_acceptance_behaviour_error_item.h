#pragma once

// The error item of a minimal-acceptance behaviour: the acceptance offered after the trace, or, while the
// counterexample shows maximal refusals, the events of the counterexample's alphabet outside it.

#include <memory>

#include "gui/debug_viewer/error_items/text_behaviour_error_item.h"
#include "lts/bit_set.h"

namespace Corvane {
class MinAcceptanceBehaviour;
} // namespace Corvane

namespace Corvane::GUI {

// GUI thread only. The refusal is taken once, against the counterexample item's alphabet as it is when the
// item is made.
class MinAcceptanceBehaviourErrorItem : public TextBehaviourErrorItem {
    Q_OBJECT

public:
    MinAcceptanceBehaviourErrorItem(MinAcceptanceBehaviour const& behaviour,
                                    std::shared_ptr<ProcessCompiler::Session> const& session,
                                    CounterexampleItem& counterexample, QGraphicsItem* parent);

    // "Copy Acceptance Set", then the base's actions.
    void add_actions(QMenu& menu) const override;

    // Mode 0 shows the acceptance, mode 1 the refusal, both wrapped at 80 columns; other values keep the text.
    void set_event_set_mode(CounterexampleItem::EventSetMode mode) override;

    BitSet const& acceptance() const { return acceptance_; }
    BitSet const& refusal() const { return refusal_; }

private Q_SLOTS:
    // Puts the set as currently shown on the clipboard.
    void copy_acceptance();

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    BitSet acceptance_;
    BitSet refusal_;
};

} // namespace Corvane::GUI
