#pragma once

// The item at the end of a refinement counterexample's SPEC row: what SPEC allowed
// where the implementation went wrong, in the green of a passing light. After a trace counterexample the
// events it could perform there (or refuse); after a failure counterexample its minimal acceptances there
// (or the matching maximal refusals).

#include <memory>

#include "gui/debug_viewer/error_items/text_behaviour_error_item.h"

namespace Corvane {
class BitSet;
class SpecificationViolationCounterexample;
} // namespace Corvane

namespace Corvane::GUI {

// GUI thread only. Reads SPEC's machine each time the mode changes; keeps only the address of
// the counterexample item's alphabet, so a changed alphabet shows at the next change of mode.
class SpecificationExplanationBehaviourErrorItem : public TextBehaviourErrorItem {
public:
    SpecificationExplanationBehaviourErrorItem(SpecificationViolationCounterexample const& counterexample,
                                               std::shared_ptr<ProcessCompiler::Session> const& session,
                                               CounterexampleItem& counterexample_item, QGraphicsItem* parent);

    void set_event_set_mode(CounterexampleItem::EventSetMode mode) override;

private:
    SpecificationViolationCounterexample const* counterexample_;
    BitSet const* alphabet_;
    std::shared_ptr<ProcessCompiler::Session> session_;
};

} // namespace Corvane::GUI
