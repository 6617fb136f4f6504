/*
 * Shows the minimal acceptance of a behaviour as text, or the matching maximal refusal when the
 * event-set mode asks for it. Both sets are worked out once, at construction, and a change of mode
 * only prints the other one.
 */
#include "gui/debug_viewer/error_items/min_acceptance_behaviour_error_item.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI {

MinAcceptanceBehaviourErrorItem::MinAcceptanceBehaviourErrorItem(
    MinAcceptanceBehaviour const& behaviour, std::shared_ptr<ProcessCompiler::Session> const& session,
    CounterexampleItem& counterexample, QGraphicsItem* parent)
    : TextBehaviourErrorItem(Theme::instance()->error_color(), counterexample,
                             qpretty_print(behaviour.min_acceptance(), SessionState(session.get()), false, false, -1),
                             parent),
      session_(session), acceptance_(behaviour.min_acceptance()), refusal_(counterexample.alphabet())
{
    // Leaves the events of the alphabet that are not accepted: alphabet {a, b, c} with acceptance
    // {a} gives {b, c}. The alphabet must therefore be complete before this item is made.
    refusal_.difference(acceptance_);
}

void MinAcceptanceBehaviourErrorItem::set_event_set_mode(CounterexampleItem::EventSetMode mode)
{
    TextBehaviourErrorItem::set_event_set_mode(mode);
    if (mode == CounterexampleItem::minimal_acceptances)
        setText(qpretty_print(acceptance_, SessionState(session_.get()), true, false, -1));
    else if (mode == CounterexampleItem::maximal_refusals)
        setText(qpretty_print(refusal_, SessionState(session_.get()), true, false, -1));
    text_item_->update();
}

void MinAcceptanceBehaviourErrorItem::add_actions(QMenu& menu) const
{
    QAction* const copy = menu.addAction(QStringLiteral("Copy Acceptance Set"));
    // The slot is looked up by name at run time, so renaming it without changing this string still
    // compiles but leaves the action without effect.
    connect(copy, SIGNAL(triggered()), this, SLOT(copy_acceptance()));
    TextBehaviourErrorItem::add_actions(menu);
}

void MinAcceptanceBehaviourErrorItem::copy_acceptance()
{
    QApplication::clipboard()->setText(text(), QClipboard::Clipboard);
}

} // namespace Corvane::GUI
