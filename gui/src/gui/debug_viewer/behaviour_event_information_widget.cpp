/*
 * Fills a panel for one position in a behaviour's trace: the event there, the source of a tau, and
 * what the leaf components did at that position. The constructor builds the form and hides all
 * three parts; set_behaviour_event then decides for each part separately whether it is shown. The
 * context supplies both the behaviour behind a tau and the leaves, and their traces are read at
 * the same index as the behaviour shown.
 */
#include "gui/debug_viewer/behaviour_event_information_widget.h"

#include <sstream>

#include <QCoreApplication>

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/widgets/information_panel_palette.h"
#include "lts/events.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "processes/event.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

QString event_panel_text(char const* text)
{
    // This is the translation context the form's retranslateUi uses too, so the texts set at run
    // time and the form's titles are looked up together.
    return QCoreApplication::translate("BehaviourEventInformationWidget", text);
}

// Each leaf's machine name and, indented by four spaces on the next line, the event it performs at the index.
QString leaf_events_text(ProcessCompiler::Session const& session, std::vector<Behaviour const*> const& leaves,
                         unsigned int index)
{
    std::ostringstream text;
    {
        // The enclosing block ends the printer's life before the stream is read below.
        ProcessCompiler::SessionPrinter printer(text, &session, true, false, 80);
        printer.set_indentation(0);
        for (Behaviour const* const leaf : leaves) {
            // Two cases print "(Unnamed)": a name of 0, which is not looked up at all, and a
            // lookup that yields null.
            unsigned int const name = session.machine_name(leaf->machine());
            ProcessCompiler::ProcessNamePtr const process_name =
                name == 0 ? nullptr : session.uncompile_proc_name(name);
            if (process_name != nullptr)
                process_name->pretty_print(printer);
            else
                printer << "(Unnamed)";
            printer << PrettyPrinter::new_line;
            printer.indent();
            // The leaf's trace is indexed directly, so it must hold at least index + 1 entries.
            session.uncompile_event(leaf->trace()[index])->pretty_print(printer);
            printer.outdent();
            printer << PrettyPrinter::new_line;
        }
    }
    // Trimming drops the line break written after the last leaf.
    return to_qstring(text.str()).trimmed();
}

} // namespace

BehaviourEventInformationWidget::BehaviourEventInformationWidget(QWidget* parent) : QFrame(parent)
{
    setupUi(this);
    // Closing the panel deletes it, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    QFont const& font = Theme::instance()->fixed_width_font();
    set_panel_look(information_panel_palette(false), font, this, eventName, tauRevealGroupBox, leafEventsGroupBox);
    set_panel_look(information_panel_palette(true), font, tauRevealLabel, leafEventsLabel);
    for (ScrollingLabel* label : {eventName, tauRevealLabel, leafEventsLabel})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    eventName->hide();
    tauRevealGroupBox->hide();
    leafEventsGroupBox->hide();
}

void BehaviourEventInformationWidget::set_behaviour_event(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                          BehaviourDebugContext const& context,
                                                          Behaviour const* behaviour, unsigned int index)
{
    if (behaviour == behaviour_ && index == event_index_)
        return;
    behaviour_ = behaviour;
    event_index_ = index;

    // The null test has to come first because the second test reads the trace. The selection is
    // already recorded, so repeating it returns early.
    if (behaviour == nullptr || behaviour->trace()[index] == INVALID_EVENT) {
        leafEventsGroupBox->hide();
        tauRevealGroupBox->hide();
        eventName->hide();
        return;
    }

    SessionState const state = session.get();
    unsigned int const event = behaviour->trace()[index];
    eventName->setText(qpretty_print(PrettyPrinter::detail::Event{event}, state, false, false, -1));
    eventName->show();

    Behaviour const* const revealed = event == TAU ? context.reveal_tau(*behaviour, index) : nullptr;
    if (revealed != nullptr) {
        // The revealed behaviour has its own event at the same index. If the trace shown is a, tau
        // and the revealed one is a, b, index 1 gives "This results from hiding:" followed by b; a
        // second tau there means non-determinism.
        unsigned int const hidden = revealed->trace()[index];
        if (hidden == TAU)
            tauRevealLabel->setText(event_panel_text("This results from non-determinisim."));
        else
            tauRevealLabel->setText(event_panel_text("This results from hiding:\n") +
                                    qpretty_print(PrettyPrinter::detail::Event{hidden}, state, true, false, -1));
        tauRevealGroupBox->show();
    } else {
        tauRevealGroupBox->hide();
    }

    std::vector<Behaviour const*> const leaves = context.leaf_events(*behaviour, index);
    if (leaves.empty()) {
        leafEventsGroupBox->hide();
    } else {
        leafEventsLabel->setText(leaf_events_text(*session, leaves, index));
        leafEventsGroupBox->show();
    }

    updateGeometry();
}

} // namespace Corvane::GUI
