/*
 * Shows what is known about one node of a machine and opens windows that explore it further.
 * set_node stores the session, tracker, machine, node and behaviour, then fills the panels by
 * querying the machine and printing the results with the session's state. The three button slots
 * work from those stored values, so they depend on set_node having been given a node; until then
 * the buttons are hidden. The graph button has the further condition that the machine is explicit
 * and small.
 */
#include "gui/widgets/node_information_widget.h"

#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/widgets/information_panel_palette.h"
// The graph window's header uses the graph property tags without including them.
#include <boost/graph/properties.hpp>

#include "gui/divisible_node.h"
#include "gui/machine_graph_window.h"
#include "gui/node_inspector_window.h"
#include "gui/probe/machine_prober.h"
#include "gui/probe/probe_window.h"
#include "gui/widgets/event_set_list.h"
#include "lts/bit_set.h"
#include "lts/events.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "lts/tabular_enumerated_machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

QString node_panel_text(char const* text)
{
    // The context string must stay the same as the one the translations are filed under, since
    // this is a free function and cannot use the class's tr().
    return QCoreApplication::translate("NodeInformationWidget", text);
}

} // namespace

bool is_small_tabular_machine(Machine& machine)
{
    // Explicit machines up to this size are laid out as a graph quickly enough.
    constexpr unsigned int largest = 99;
    TabularEnumeratedMachine const* const tabular = machine.view_as_tabular_enumerated_machine();
    // Both counts must be within the limit: 99 states with 99 transitions qualify, 99 states with
    // 100 transitions do not. A machine without a tabular view fails at the null test.
    return tabular != nullptr && tabular->state_count() <= largest && tabular->transition_count() <= largest;
}

NodeInformationWidget::NodeInformationWidget(QWidget* parent) : QFrame(parent)
{
    setupUi(this);

    QFont const& font = Theme::instance()->fixed_width_font();
    set_panel_look(information_panel_palette(false), font, this, initialsGroupBox, minAcceptancesGroupBox,
                   divergencesGroupBox, nodeNameLabel);
    set_panel_look(information_panel_palette(true), font, minAccsNodeLabel, initialsNodeLabel, divergentNodeLabel);
    for (ScrollingLabel* label : {nodeNameLabel, initialsNodeLabel, minAccsNodeLabel, divergentNodeLabel})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(viewGraphButton, SIGNAL(clicked()), this, SLOT(show_graph()));
    connect(launchProbeButton, SIGNAL(clicked()), this, SLOT(show_probe()));
    connect(inspectNodeButton, SIGNAL(clicked()), this, SLOT(show_node_inspector()));

    // The list type is spelled out because the pointers have different widget types, from which a
    // plain braced list could not deduce one.
    for (QWidget* part :
         std::initializer_list<QWidget*>{nodeNameLabel, initialsGroupBox, minAcceptancesGroupBox, divergencesGroupBox,
                                         viewGraphButton, inspectNodeButton, launchProbeButton})
        part->hide();
}

NodeInformationWidget::~NodeInformationWidget() = default;

void NodeInformationWidget::set_node(std::shared_ptr<ProcessCompiler::Session> const& session,
                                     SessionActionTracker& tracker, boost::intrusive_ptr<Machine> const& machine,
                                     Node const* node, Behaviour const* behaviour)
{
    // Nodes are compared by value, so an equal node at another address counts as the same. A call
    // that differs only in session, tracker or behaviour also returns here and leaves the stored
    // ones in place.
    if (machine == machine_ &&
        ((node_ == nullptr && node == nullptr) || (node_ != nullptr && node != nullptr && *node_ == *node)))
        return;

    session_ = session;
    tracker_ = &tracker;
    machine_ = machine;
    // The panel keeps its own clone, so the caller's node need not outlive the call; the behaviour
    // is stored without cloning.
    node_ = node == nullptr ? nullptr : node->clone();
    behaviour_ = behaviour;

    // Without a node there is nothing to describe or open, so everything is hidden, including the
    // buttons whose slots dereference node_.
    if (node_ == nullptr) {
        for (QWidget* part : std::initializer_list<QWidget*>{nodeNameLabel, initialsGroupBox, minAcceptancesGroupBox,
                                                             divergencesGroupBox, viewGraphButton, inspectNodeButton,
                                                             launchProbeButton})
            part->hide();
        return;
    }

    nodeNameLabel->show();
    initialsGroupBox->show();
    minAcceptancesGroupBox->show();

    SessionState const state = session_.get();
    unsigned int const name = session_->name_for_node(machine_, *node_);
    // Zero means the session has no name for the node.
    if (name != 0)
        nodeNameLabel->setText(qpretty_print(PrettyPrinter::detail::ProcessName{name}, state, false, false, -1));
    else
        nodeNameLabel->setText(node_panel_text("Unnamed node"));

    BitSet const initials = machine_->initials(*node_);
    initialsNodeLabel->setText(qpretty_print(initials, state, true, false, -1));

    // For such machines the text follows from the initials alone and no acceptances are computed.
    // An available tau makes the node unstable, and minimal acceptances belong to stable nodes
    // only.
    if (machine_->initials_are_min_acceptances()) {
        if (initials.member(TAU))
            minAccsNodeLabel->setText(node_panel_text("As tau is available there are no minimal acceptances."));
        else
            minAccsNodeLabel->setText(node_panel_text("The minimal acceptances are the same as the initials."));
    } else {
        minAccsNodeLabel->setText(print_event_set_list(machine_->minimal_acceptances(*node_), state, true));
    }

    // The box appears only for machines that carry divergence markings. The negative text speaks
    // of the marking alone and does not say that the node cannot diverge.
    if (machine_->has_divergence_markings()) {
        divergentNodeLabel->setText(machine_->is_explicitly_divergent(*node_) ?
                                        node_panel_text("Explicitly divergent.") :
                                        node_panel_text("Not explicitly marked as divergent."));
        divergencesGroupBox->show();
    } else {
        divergencesGroupBox->hide();
    }

    launchProbeButton->show();
    inspectNodeButton->show();
    // Undoes an earlier setGraphButtonVisible(false), so a caller that wants the button hidden
    // must say so again after setting a different node.
    setGraphButtonVisible(true);
}

void NodeInformationWidget::setGraphButtonVisible(bool visible)
{
    if (machine_ == nullptr) {
        viewGraphButton->hide();
    } else {
        // The argument is a wish: true shows the button only for a small explicit machine, while
        // false skips the size test.
        viewGraphButton->setVisible(visible && is_small_tabular_machine(*machine_));
    }
    // Tells the surrounding layout that the size hint may have changed with the button.
    updateGeometry();
}

// Needs a stored node, which holds because the button is hidden without one. Every click opens
// another window.
void NodeInformationWidget::show_graph()
{
    auto* const window = new MachineGraphWindow(session_, *tracker_, session_->machine_semantic_model(machine_),
                                                machine_, *node_, behaviour_);
    window->show();
}

void NodeInformationWidget::show_probe()
{
    std::unique_ptr<Probeable> probeable = MachineProber::new_probeable(session_, machine_, *node_, nullptr);
    auto* const window = new ProbeWindow(probeable, *tracker_, nullptr);
    window->show();
}

void NodeInformationWidget::show_node_inspector()
{
    // Wraps the node together with its session and machine, the form in which the inspector
    // receives it.
    std::unique_ptr<DivisibleNode> node = std::make_unique<DivisibleMachineNode>(session_, machine_, *node_);
    auto* const window = new NodeInspectorWindow(session_, *tracker_, node);
    window->show();
}

} // namespace Corvane::GUI
