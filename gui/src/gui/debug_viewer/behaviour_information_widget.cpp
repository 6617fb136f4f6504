/*
 * Shows one behaviour in a panel and opens further windows on its machine. set_behaviour stores
 * the session, tracker and behaviour, then fills the panel in turn: machine name, trace rows, the
 * way the behaviour ends, the buttons that apply, and the operator text. The four slots work from
 * those stored values, so they need a behaviour to have been set; their buttons stay hidden until
 * then. Every part's visibility is decided anew for each new behaviour, because the widgets keep
 * their state from the last one.
 */
#include "gui/debug_viewer/behaviour_information_widget.h"

#include <QCoreApplication>

#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/widgets/information_panel_palette.h"
// The graph window's header uses the graph property tags without including them.
#include <boost/graph/properties.hpp>

#include "gui/communication_graph_window.h"
#include "gui/machine_graph_window.h"
#include "gui/machine_structure_window.h"
#include "gui/probe/machine_prober.h"
#include "gui/probe/probe_window.h"
#include "gui/widgets/node_information_widget.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "refinement/counterexamples/behaviour.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

QString behaviour_panel_text(char const* text)
{
    // The context string matches the one in the form, so titles replaced at run time are
    // translated in the same context.
    return QCoreApplication::translate("BehaviourInformationWidget", text);
}

} // namespace

BehaviourInformationWidget::BehaviourInformationWidget(QWidget* parent) : QFrame(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);

    QFont const& font = Theme::instance()->fixed_width_font();
    set_panel_look(information_panel_palette(false), font, this, machineName, traceGroupBox, behaviourGroupBox,
                   operatorGroupBox);
    for (ScrollingLabel* label : {machineName, operatorTextLabel, behaviourWidgetContainer})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_panel_look(information_panel_palette(true), font, traceListWidget, behaviourWidgetContainer, operatorTextLabel);

    // These connections are matched by text at run time. Renaming a slot without changing the
    // string still compiles, but the button then does nothing except log a warning.
    connect(viewGraphButton, SIGNAL(clicked()), this, SLOT(show_graph()));
    connect(launchProbeButton, SIGNAL(clicked()), this, SLOT(show_probe()));
    connect(viewMachineStructureButton, SIGNAL(clicked()), this, SLOT(show_machine_structure()));
    connect(viewCommunicationGraphButton, SIGNAL(clicked()), this, SLOT(show_communication_graph()));

    // A first call of set_behaviour with null returns early, as behaviour_ is null already, so the
    // empty look has to be set up here.
    for (QWidget* part : std::initializer_list<QWidget*>{machineName, launchProbeButton, viewGraphButton,
                                                         viewMachineStructureButton, viewCommunicationGraphButton,
                                                         traceGroupBox, behaviourGroupBox, operatorGroupBox})
        part->hide();
}

BehaviourInformationWidget::~BehaviourInformationWidget() = default;

void BehaviourInformationWidget::set_behaviour(std::shared_ptr<ProcessCompiler::Session> const& session,
                                               SessionActionTracker& tracker, Behaviour const* behaviour)
{
    // The early return also leaves the stored session and tracker as they were.
    if (behaviour == behaviour_)
        return;
    session_ = session;
    behaviour_ = behaviour;
    // The tracker is kept as a plain pointer, so it must outlive its use by the slots.
    tracker_ = &tracker;

    bool const shown = behaviour != nullptr;
    traceGroupBox->setVisible(shown);
    traceListWidget->clear();
    // This is a first setting for the whole group; the code below hides again the buttons and the
    // operator box that don't apply to this machine.
    for (QWidget* part :
         std::initializer_list<QWidget*>{machineName, viewGraphButton, viewMachineStructureButton,
                                         viewCommunicationGraphButton, launchProbeButton, operatorGroupBox})
        part->setVisible(shown);
    if (!shown) {
        behaviourGroupBox->hide();
        return;
    }

    SessionState const state = session_.get();
    boost::intrusive_ptr<Machine> const& machine = behaviour->machine();
    machineName->setText(qpretty_print(machine, state, true, false, -1));

    auto const append_event = [&](unsigned int event) {
        traceListWidget->insertItem(traceListWidget->count(),
                                    qpretty_print(PrettyPrinter::detail::Event{event}, state, false, false, -1));
    };
    // A 0 stands for no event and gets no row, so row numbers can differ from trace indices: a
    // trace of 5, 0, 7 gives two rows, and 7 sits in row 1 although its index is 2.
    for (unsigned int const event : behaviour->trace())
        if (event != 0)
            append_event(event);

    // A segmented behaviour ends as its last section does. A last section that is itself segmented has no
    // ending of its own to show: its trace is listed and the Behaviour box hidden.
    Behaviour const* ending = behaviour;
    if (ending->type() == Behaviour::Type::segmented)
        ending = &static_cast<SegmentedBehaviour const*>(ending)->last_behaviour();
    // Each case sets the visibility of the Behaviour box, since the previous behaviour may have
    // left it either way.
    switch (ending->type()) {
    case Behaviour::Type::trace: {
        // The final event is held apart from the trace, so it is added as one more row unless it
        // is 0.
        unsigned int const event = static_cast<TraceBehaviour const*>(ending)->event();
        if (event != 0)
            append_event(event);
        behaviourGroupBox->hide();
        break;
    }
    case Behaviour::Type::min_acceptance:
        behaviourWidgetContainer->setText(qpretty_print(
            static_cast<MinAcceptanceBehaviour const*>(ending)->min_acceptance(), state, true, false, -1));
        behaviourGroupBox->setTitle(behaviour_panel_text("Accepts"));
        behaviourGroupBox->show();
        break;
    case Behaviour::Type::divergence:
        behaviourWidgetContainer->setText(behaviour_panel_text("Explicitly diverges"));
        behaviourGroupBox->setTitle(behaviour_panel_text("Behaviour"));
        behaviourGroupBox->show();
        break;
    case Behaviour::Type::loop:
        behaviourGroupBox->setTitle(behaviour_panel_text("Behaviour"));
        behaviourGroupBox->show();
        // The count runs from the loop's start to the end of the trace: 7 entries with a start
        // index of 4 give "Repeats the last 3 events". Entries of 0 are counted although they have
        // no row. For a segmented behaviour both numbers come from its last section.
        behaviourWidgetContainer->setText(
            behaviour_panel_text("Repeats the last %1 events")
                .arg(ending->trace().size() - static_cast<LoopBehaviour const*>(ending)->loop_start_index()));
        break;
    case Behaviour::Type::segmented: behaviourGroupBox->hide(); break;
    }

    bool const can_open = session_ != nullptr && tracker_ != nullptr;
    viewGraphButton->setVisible(is_small_tabular_machine(*machine) && can_open);
    launchProbeButton->setVisible(can_open);
    // The slot behind this button needs the high-level view, so the button appears just for
    // machines that have one. The Structure button has no such condition and stays as set above.
    viewCommunicationGraphButton->setVisible(machine->view_as_high_level_machine() != nullptr);

    // The process is asked for once the machine is known to be registered; otherwise null leads to
    // the operator box being hidden.
    boost::intrusive_ptr<ProcessCompiler::Process> const process =
        session_->machine_is_registered(machine) ? session_->machine_process(machine) : nullptr;
    if (process != nullptr) {
        QString text =
            qpretty_print(PrettyPrinter::detail::ProcessOperatorDescription{process}, state, true, false, -1);
        // Without this the label would end in a blank line.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        operatorTextLabel->setText(text);
        operatorGroupBox->show();
    } else {
        operatorGroupBox->hide();
    }

    // The parent layout is told that the size hint may have changed with the new content.
    updateGeometry();
}

void BehaviourInformationWidget::show_graph()
{
    boost::intrusive_ptr<Machine> const& machine = behaviour_->machine();
    // The root node is owned here and destroyed when the slot returns; the window receives a
    // reference to it. The behaviour is passed as well.
    std::unique_ptr<Node> const root = machine->root_node();
    auto* const window = new MachineGraphWindow(session_, *tracker_, session_->machine_semantic_model(machine), machine,
                                                *root, behaviour_);
    window->show();
}

void BehaviourInformationWidget::show_probe()
{
    boost::intrusive_ptr<Machine> const& machine = behaviour_->machine();
    std::unique_ptr<Node> const root = machine->root_node();
    // The probe is given the machine's root node, not a state along the behaviour's path, and the
    // behaviour itself is not passed on.
    std::unique_ptr<Probeable> probeable = MachineProber::new_probeable(session_, machine, *root, nullptr);
    auto* const window = new ProbeWindow(probeable, *tracker_, nullptr);
    window->show();
}

void BehaviourInformationWidget::show_machine_structure()
{
    auto* const window = new MachineStructureWindow(session_, *tracker_, behaviour_->machine());
    window->show();
}

void BehaviourInformationWidget::show_communication_graph()
{
    // The intrusive_ptr takes a reference of its own on the machine for as long as this slot runs.
    boost::intrusive_ptr<HighLevelMachine> const machine(behaviour_->machine()->view_as_high_level_machine());
    auto* const window = new CommunicationGraphWindow(session_, *tracker_, machine);
    window->show();
}

} // namespace Corvane::GUI
