// The node, behaviour and event panels over machines of the panels' script, behaviours made by hand and
// a stand-in debug context; one test over a real counterexample's eliding context.
#include <memory>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/pretty_print.h"
#include "event_loop.h"
#include "gui/communication_graph_window.h"
#include "gui/machine_graph_window.h"
#include "gui/machine_structure_window.h"
#include "gui/node_inspector_window.h"
#include "gui/probe/probe_window.h"
#include "gui/debug_viewer/behaviour_event_information_widget.h"
#include "gui/debug_viewer/behaviour_information_widget.h"
#include "gui/widgets/node_information_widget.h"
#include "lts/events.h"
#include "panels_fixture.h"
#include "pictures.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "stand_ins.h"

namespace Corvane::GUI::Testing {
namespace {

// Builds a behaviour by following the trace from the machine's root. The final event is kept apart
// from the trace, and 0 stands for none: trace {x} with event y lists as x, y, while trace {x}
// with 0 lists as x alone.
std::unique_ptr<TraceBehaviour> trace_behaviour(MachinePtr const& machine, std::vector<unsigned int> const& trace,
                                                unsigned int event)
{
    return std::make_unique<TraceBehaviour>(machine, path_of(machine, trace), trace, event);
}

QStringList list_texts(QListWidget const& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

// Whether clicking the button opened and showed a new top-level window of class Window without parent;
// the window is closed, and gone, when the check returns.
template <class Window>
bool opens(QPushButton* button)
{
    // The windows that exist before the click; a window counts as opened only if it is absent from
    // this list, so leftovers of earlier tests cannot satisfy the check.
    QList<QWidget*> const before = QApplication::topLevelWidgets();
    button->click();
    // The QPointer turns null when the window is deleted, which is how the wait below notices that
    // it has gone. Were several new windows to match, the last one found would be kept.
    QPointer<Window> opened;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!before.contains(widget) && qobject_cast<Window*>(widget) != nullptr)
            opened = qobject_cast<Window*>(widget);
    if (opened.isNull())
        return false;
    // Read before close(), because afterwards the window is hidden and may already be deleted.
    bool const shown = opened->isVisible() && opened->parentWidget() == nullptr;
    opened->close();
    // Windows with work of their own close once it has stopped.
    bool const gone = handle_events_until([&] {
        // Plain event processing outside a running exec() leaves deferred deletions pending, so
        // they are sent explicitly on each round of the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened.isNull();
    });
    return shown && gone;
}

// ---- Node panel ----

class NodePanel : public ::testing::Test {
protected:
    void show(MachinePtr const& machine, Node const* node)
    {
        panel.set_node(script().compiler_session(), script().tracker(), machine, node, nullptr);
    }

    // Most tests never show the panel itself, so isVisible() would be false for all its parts. The
    // tests ask isVisibleTo(&panel) instead: whether the part would be seen if the panel were.
    NodeInformationWidget panel;
};

TEST_F(NodePanel, ShowsNameEventsAcceptancesAndButtons)
{
    MachinePtr const machine = script().machine("TSPEC");
    std::unique_ptr<Node> const root = machine->root_node();
    show(machine, root.get());
    EXPECT_EQ(panel.nodeNameLabel->text(), "TSPEC");
    // The root offers just x. Its acceptances equal its initials, so the panel prints a sentence
    // where it would otherwise print a set of sets.
    EXPECT_EQ(panel.initialsNodeLabel->text(), "{x}");
    EXPECT_EQ(panel.minAccsNodeLabel->text(), "The minimal acceptances are the same as the initials.");
    EXPECT_FALSE(panel.divergencesGroupBox->isVisibleTo(&panel));
    for (QWidget* shown :
         std::initializer_list<QWidget*>{panel.nodeNameLabel, panel.initialsGroupBox, panel.minAcceptancesGroupBox,
                                         panel.viewGraphButton, panel.inspectNodeButton, panel.launchProbeButton})
        EXPECT_TRUE(shown->isVisibleTo(&panel)) << shown->objectName().toStdString();

    // A state of no name of the script's.
    std::vector<std::unique_ptr<Node>> const path = path_of(machine, {script().event("x")});
    // path[0] is the root and path[1] the node reached by x, which offers y as well.
    show(machine, path[1].get());
    EXPECT_EQ(panel.nodeNameLabel->text(), "Unnamed node");
    EXPECT_EQ(panel.initialsNodeLabel->text(), "{x, y}");
}

TEST_F(NodePanel, TauInitialsExplainTheMissingAcceptances)
{
    MachinePtr const machine = script().machine("(x -> STOP) |~| (y -> STOP)");
    // Guards the point of the test: this machine also has the flag that elsewhere leads to the
    // "same as the initials" sentence, yet the tau initials of the internal choice must take
    // precedence.
    ASSERT_TRUE(machine->initials_are_min_acceptances());
    std::unique_ptr<Node> const root = machine->root_node();
    show(machine, root.get());
    EXPECT_EQ(panel.minAccsNodeLabel->text(), "As tau is available there are no minimal acceptances.");
}

TEST_F(NodePanel, ListsMinimalAcceptancesAndDivergenceMarkings)
{
    // The cast to a reference throws if the check produced another kind of counterexample, which
    // ends the test as failed. The specification's machine is taken from the counterexample
    // because it carries acceptances of its own, as the assertion below confirms.
    auto const& failure =
        dynamic_cast<SpecificationViolationCounterexample const&>(script().counterexample("FSPEC [F= STOP"));
    MachinePtr const specification = failure.specification_behaviour().machine();
    ASSERT_FALSE(specification->initials_are_min_acceptances());
    show(specification, failure.specification_behaviour().node_path().front().get());
    // Two minimal acceptances, each printed as a set inside the outer set: the node may settle on
    // {x} or on {y, z}.
    EXPECT_EQ(panel.minAccsNodeLabel->text(), "{{x}, {y, z}}");

    auto const& divergent =
        dynamic_cast<SpecificationViolationCounterexample const&>(script().counterexample("DIVSPEC [FD= y -> STOP"));
    MachinePtr const marked = divergent.specification_behaviour().machine();
    // The divergence box depends on the machine having markings at all, not on the node being
    // marked: it is visible for both nodes below and only its text differs.
    ASSERT_TRUE(marked->has_divergence_markings());
    // Before x the node is unmarked, after x it is divergent, so one path gives both texts.
    std::vector<std::unique_ptr<Node>> const path = path_of(marked, {script().event("x")});
    show(marked, path[0].get());
    EXPECT_TRUE(panel.divergencesGroupBox->isVisibleTo(&panel));
    EXPECT_EQ(panel.divergentNodeLabel->text(), "Not explicitly marked as divergent.");
    show(marked, path[1].get());
    EXPECT_EQ(panel.divergentNodeLabel->text(), "Explicitly divergent.");
}

TEST_F(NodePanel, TheSameNodeAgainChangesNothing)
{
    MachinePtr const machine = script().machine("TSPEC");
    std::unique_ptr<Node> const root = machine->root_node();
    show(machine, root.get());
    // Works as a marker: a refresh of the panel would write TSPEC over it, so finding it later
    // proves that the second call left the widgets alone.
    panel.nodeNameLabel->setText(QStringLiteral("untouched"));
    // A second Node object for the same state. The panel must compare states rather than
    // addresses, and it does not take over the pointer to the copy.
    std::unique_ptr<Node> const copy = machine->root_node();
    show(machine, copy.get());
    EXPECT_EQ(panel.nodeNameLabel->text(), "untouched");
    EXPECT_NE(panel.node(), copy.get());

    // Another machine is shown whatever the node.
    MachinePtr const other = script().machine("TIMPL");
    std::unique_ptr<Node> const other_root = other->root_node();
    show(other, other_root.get());
    EXPECT_EQ(panel.nodeNameLabel->text(), "TIMPL");
}

TEST_F(NodePanel, GraphButtonOnlyForSmallExplicitMachines)
{
    struct Case {
        char const* process;
        bool shown;
    };
    // The cases lie on both sides of a limit at 100. RING(99, 0) has 99 transitions and gets the
    // button; WIDE(99, 0) has 100 and does not. LINE(100, 0) has 99 transitions as well and is
    // still refused, so transitions alone do not decide. The parallel composition is refused
    // whatever its size, as it is not an explicit machine.
    for (Case const& c :
         {Case{"RING(99, 0)", true}, Case{"RING(100, 0)", false}, Case{"WIDE(99, 0)", false},
          Case{"LINE(100, 0)", false}, Case{"LINE(99, 0)", true}, Case{"LEFT [| {y} |] RIGHT", false}}) {
        MachinePtr const machine = script().machine(c.process);
        std::unique_ptr<Node> const root = machine->root_node();
        show(machine, root.get());
        EXPECT_EQ(panel.viewGraphButton->isVisibleTo(&panel), c.shown) << c.process;
    }
    // Confirms the sizes the table relies on. If the script's processes changed, the cases could
    // still pass while no longer touching the limit; with at most 100 states each, these machines
    // stay right beside it.
    for (char const* process : {"RING(99, 0)", "WIDE(99, 0)", "LINE(100, 0)"})
        ASSERT_LE(script().machine(process)->view_as_tabular_enumerated_machine()->state_count(), 100u) << process;
    EXPECT_EQ(script().machine("WIDE(99, 0)")->view_as_tabular_enumerated_machine()->transition_count(), 100u);
    EXPECT_EQ(script().machine("LINE(100, 0)")->view_as_tabular_enumerated_machine()->transition_count(), 99u);
    MachinePtr const ring = script().machine("RING(99, 0)");
    ASSERT_EQ(ring->view_as_tabular_enumerated_machine()->transition_count(), 99u);
    std::unique_ptr<Node> const root = ring->root_node();
    show(ring, root.get());
    // The ring has just been shown and qualifies for the button, so its absence now can come only
    // from this switch.
    panel.setGraphButtonVisible(false);
    EXPECT_FALSE(panel.viewGraphButton->isVisibleTo(&panel));
}

TEST_F(NodePanel, ButtonsOpenTheViewers)
{
    MachinePtr const machine = script().machine("TSPEC");
    std::unique_ptr<Node> const root = machine->root_node();
    show(machine, root.get());
    // Each call closes its window and waits for it to go before the next button is tried, so the
    // three checks do not mix.
    EXPECT_TRUE(opens<MachineGraphWindow>(panel.viewGraphButton));
    EXPECT_TRUE(opens<NodeInspectorWindow>(panel.inspectNodeButton));
    EXPECT_TRUE(opens<ProbeWindow>(panel.launchProbeButton));
}

TEST_F(NodePanel, NullNodeHidesEverythingButKeepsItsArguments)
{
    MachinePtr const machine = script().machine("TSPEC");
    // An empty trace, so the path holds no step beyond the root.
    TraceBehaviour const behaviour(machine, path_of(machine, {}), {}, 0);
    std::unique_ptr<Node> const root = machine->root_node();
    // A real node comes first, so that the null node has visible parts to hide.
    show(machine, root.get());
    panel.set_node(script().compiler_session(), script().tracker(), machine, nullptr, &behaviour);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             panel.nodeNameLabel, panel.initialsGroupBox, panel.minAcceptancesGroupBox, panel.divergencesGroupBox,
             panel.viewGraphButton, panel.inspectNodeButton, panel.launchProbeButton})
        EXPECT_FALSE(hidden->isVisibleTo(&panel)) << hidden->objectName().toStdString();
    // Nothing is drawn, yet the getters must report the latest arguments. The behaviour was null
    // in the call before, so its new value shows that the null node did not make the panel return
    // before storing them.
    EXPECT_EQ(panel.machine(), machine);
    EXPECT_EQ(panel.behaviour(), &behaviour);
    EXPECT_EQ(panel.session(), script().compiler_session());
    EXPECT_EQ(panel.tracker(), &script().tracker());
    EXPECT_EQ(panel.node(), nullptr);
}

TEST_F(NodePanel, ShowsSequenceEventsLiterally)
{
    MachinePtr const machine = script().machine("LAST");
    std::vector<std::unique_ptr<Node>> const path = path_of(machine, {script().event("z")});
    show(machine, path[1].get());
    // The name contains <a>, which a label reading its text as rich text would take for a tag and
    // not display.
    EXPECT_EQ(panel.initialsNodeLabel->text(), "{c.<a>}");
    panel.resize(320, 360);
    panel.show();
    // text() returns the string as it was set, however the label draws it, so the rendering itself
    // can be seen only in the picture.
    save_picture(panel, 75, QStringLiteral("node_panel"));
}

// ---- Behaviour panel ----

class BehaviourPanel : public ::testing::Test {
protected:
    void show(Behaviour const* behaviour)
    {
        panel->set_behaviour(script().compiler_session(), script().tracker(), behaviour);
    }
    bool visible(QWidget* widget) const { return widget->isVisibleTo(panel.get()); }

    std::unique_ptr<BehaviourInformationWidget> panel = std::make_unique<BehaviourInformationWidget>();
};

TEST_F(BehaviourPanel, TraceBehaviourListsItsEventsAndItsFinalEventLast)
{
    MachinePtr const machine = script().machine("TSPEC");
    unsigned int const x = script().event("x");
    auto const with_event = trace_behaviour(machine, {x}, script().event("y"));
    show(with_event.get());
    EXPECT_EQ(panel->machineName->text(), "TSPEC");
    // The trace holds x alone; y is the final event and gets the last row.
    EXPECT_EQ(list_texts(*panel->traceListWidget), QStringList({"x", "y"}));
    EXPECT_FALSE(visible(panel->behaviourGroupBox));
    EXPECT_TRUE(visible(panel->operatorGroupBox));
    EXPECT_FALSE(panel->operatorTextLabel->text().isEmpty());
    // The operator text must come without a trailing line break, which would leave an empty line
    // in the box.
    EXPECT_FALSE(panel->operatorTextLabel->text().endsWith('\n'));
    EXPECT_TRUE(visible(panel->viewGraphButton));
    EXPECT_TRUE(visible(panel->launchProbeButton));
    EXPECT_TRUE(visible(panel->viewMachineStructureButton));
    // TSPEC is not a parallel composition, so there is no communication to draw.
    // ButtonsFollowTheMachine has the opposite case.
    EXPECT_FALSE(visible(panel->viewCommunicationGraphButton));

    // Steps without an event are left out.
    TraceBehaviour const without_event(machine, path_of(machine, {x}), {x}, 0);
    show(&without_event);
    EXPECT_EQ(list_texts(*panel->traceListWidget), QStringList({"x"}));
}

TEST_F(BehaviourPanel, TheSameBehaviourAgainChangesNothing)
{
    MachinePtr const machine = script().machine("TSPEC");
    auto const behaviour = trace_behaviour(machine, {script().event("x")}, 0);
    show(behaviour.get());
    // The same marker as in the node panel's test: a refresh would restore TSPEC.
    panel->machineName->setText(QStringLiteral("untouched"));
    show(behaviour.get());
    EXPECT_EQ(panel->machineName->text(), "untouched");
}

TEST_F(BehaviourPanel, EndingsOfEachKind)
{
    MachinePtr const ring = script().machine("RING(99, 0)");
    unsigned int const x = script().event("x");
    std::vector<unsigned int> const seven(7, x);
    // The loop starts at index 3 of seven events, so indices 3 to 6 repeat: 7 - 3 = 4, the number
    // in the expected text.
    LoopBehaviour const loop(ring, path_of(ring, seven), seven, 3);
    show(&loop);
    EXPECT_TRUE(visible(panel->behaviourGroupBox));
    EXPECT_EQ(panel->behaviourGroupBox->title(), "Behaviour");
    EXPECT_EQ(panel->behaviourWidgetContainer->text(), "Repeats the last 4 events");

    BitSet acceptance;
    acceptance.insert(x);
    // This ending changes the box's title as well as its content. It stands between the two others
    // so that the divergence after it shows the title being set back to "Behaviour".
    MinAcceptanceBehaviour const accepting(ring, path_of(ring, {x}), {x}, acceptance);
    show(&accepting);
    EXPECT_TRUE(visible(panel->behaviourGroupBox));
    EXPECT_EQ(panel->behaviourGroupBox->title(), "Accepts");
    EXPECT_EQ(panel->behaviourWidgetContainer->text(), "{x}");

    DivergenceBehaviour const diverging(ring, path_of(ring, {x}), {x});
    show(&diverging);
    EXPECT_EQ(panel->behaviourGroupBox->title(), "Behaviour");
    EXPECT_EQ(panel->behaviourWidgetContainer->text(), "Explicitly diverges");
}

TEST_F(BehaviourPanel, ButtonsFollowTheMachine)
{
    // The composition reverses the buttons of a small explicit machine: communication graph yes,
    // machine graph no. The probe is offered for both.
    MachinePtr const pair = script().machine("LEFT [| {y} |] RIGHT");
    auto const composed = trace_behaviour(pair, {script().event("x")}, 0);
    show(composed.get());
    EXPECT_TRUE(visible(panel->viewCommunicationGraphButton));
    EXPECT_FALSE(visible(panel->viewGraphButton));
    EXPECT_TRUE(visible(panel->launchProbeButton));

    MachinePtr const large = script().machine("RING(100, 0)");
    // With an empty trace and no final event only the machine matters, here one whose size is over
    // the graph limit.
    auto const long_ring = trace_behaviour(large, {}, 0);
    show(long_ring.get());
    EXPECT_FALSE(visible(panel->viewGraphButton));
    EXPECT_FALSE(visible(panel->viewCommunicationGraphButton));

    // A machine of another session: no operator.
    MachinePtr const foreign = script().foreign_machine();
    auto const elsewhere = trace_behaviour(foreign, {}, 0);
    show(elsewhere.get());
    // show() still passes the script's own session, which never registered this machine and so has
    // no operator to describe.
    EXPECT_FALSE(visible(panel->operatorGroupBox));
}

TEST_F(BehaviourPanel, ButtonsOpenTheViewers)
{
    MachinePtr const machine = script().machine("TSPEC");
    auto const behaviour = trace_behaviour(machine, {script().event("x")}, 0);
    show(behaviour.get());
    EXPECT_TRUE(opens<MachineGraphWindow>(panel->viewGraphButton));
    EXPECT_TRUE(opens<ProbeWindow>(panel->launchProbeButton));
    EXPECT_TRUE(opens<MachineStructureWindow>(panel->viewMachineStructureButton));

    // The communication graph button is hidden for TSPEC, so its viewer needs a second behaviour,
    // over a composition.
    MachinePtr const pair = script().machine("LEFT [| {y} |] RIGHT");
    auto const composed = trace_behaviour(pair, {script().event("x")}, 0);
    show(composed.get());
    EXPECT_TRUE(opens<CommunicationGraphWindow>(panel->viewCommunicationGraphButton));
}

TEST_F(BehaviourPanel, NullBehaviourHidesEverything)
{
    MachinePtr const ring = script().machine("RING(99, 0)");
    DivergenceBehaviour const diverging(ring, path_of(ring, {}), {});
    // A divergence is shown first because it fills the behaviour box, which a plain trace would
    // leave hidden before the null call.
    show(&diverging);
    show(nullptr);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{panel->machineName, panel->launchProbeButton, panel->viewGraphButton,
                                         panel->viewMachineStructureButton, panel->viewCommunicationGraphButton,
                                         panel->traceGroupBox, panel->behaviourGroupBox, panel->operatorGroupBox})
        EXPECT_FALSE(visible(hidden)) << hidden->objectName().toStdString();
    EXPECT_EQ(panel->traceListWidget->count(), 0);
}

// A segmented behaviour whose last section is segmented itself has no ending of its own: its trace is
// listed and the Behaviour box stays hidden.
TEST_F(BehaviourPanel, DoublySegmentedBehaviourShowsItsTraceOnly)
{
    MachinePtr const ring = script().machine("RING(99, 0)");
    unsigned int const x = script().event("x");
    // Makes a new vector on each call: the sections are held by unique_ptr and cannot be copied,
    // so the inner and the outer behaviour each need their own.
    auto section = [&] {
        std::vector<std::unique_ptr<TraceBehaviour>> sections;
        sections.push_back(trace_behaviour(ring, {x}, x));
        return sections;
    };
    std::unique_ptr<Behaviour> inner_last =
        std::make_unique<DivergenceBehaviour>(ring, path_of(ring, {x}), std::vector<unsigned int>{x});
    auto inner_sections = section();
    // The nesting is outer(sections, last = inner(sections, last = divergence)). The divergence
    // thus lies two levels down, where the panel must not report it as the ending of the outer
    // behaviour.
    std::unique_ptr<Behaviour> inner = std::make_unique<SegmentedBehaviour>(inner_last, inner_sections);
    auto outer_sections = section();
    SegmentedBehaviour const outer(inner, outer_sections);
    show(&outer);
    // Compared with the behaviour's own trace, so the test does not depend on how the sections are
    // joined; a lost or doubled step would change the count.
    EXPECT_EQ(list_texts(*panel->traceListWidget).size(), static_cast<int>(outer.trace().size()));
    EXPECT_FALSE(visible(panel->behaviourGroupBox));
    EXPECT_TRUE(visible(panel->traceGroupBox));
}

TEST_F(BehaviourPanel, ShowsSequenceEventsLiterally)
{
    MachinePtr const machine = script().machine("LAST");
    auto const behaviour = trace_behaviour(machine, {script().event("z")}, script().event("c.<a>"));
    show(behaviour.get());
    // The sequence event is the final event here, so the row appended after the trace must keep
    // the angle brackets too.
    EXPECT_EQ(list_texts(*panel->traceListWidget), QStringList({"z", "c.<a>"}));
    panel->resize(320, 360);
    panel->show();
    save_picture(*panel, 75, QStringLiteral("behaviour_panel"));
}

// ---- Event panel ----

class EventPanel : public ::testing::Test {
protected:
    EventPanel()
    {
        unsigned int const x = script().event("x");
        unsigned int const y = script().event("y");
        left = script().machine("LEFT");
        unnamed = script().machine("x -> y -> STOP");
        // The composed behaviour: tau (hiding y), x, tau (non-determinism), nothing, x.
        root = std::make_unique<TraceBehaviour>(unnamed, std::vector<std::unique_ptr<Node>>(6),
                                                std::vector<unsigned int>{TAU, x, TAU, 0, x}, 0);
        // All five traces have five steps and line up by index, with six path entries because a
        // path has one node more than its trace has steps. The nodes are null, as only the events
        // matter here. At index 0 this behaviour performs y where the root performs tau.
        hidden = std::make_unique<TraceBehaviour>(left, std::vector<std::unique_ptr<Node>>(6),
                                                  std::vector<unsigned int>{y, 0, 0, 0, 0}, 0);
        // Its own event at index 2 is tau again, so no visible event explains the root's tau
        // there.
        internal = std::make_unique<TraceBehaviour>(left, std::vector<std::unique_ptr<Node>>(6),
                                                    std::vector<unsigned int>{0, 0, TAU, 0, 0}, 0);
        named_leaf = std::make_unique<TraceBehaviour>(left, std::vector<std::unique_ptr<Node>>(6),
                                                      std::vector<unsigned int>{0, x, 0, 0, x}, 0);
        unnamed_leaf = std::make_unique<TraceBehaviour>(unnamed, std::vector<std::unique_ptr<Node>>(6),
                                                        std::vector<unsigned int>{0, x, 0, 0, x}, 0);
        // The key is a behaviour and a step; the value is the behaviour whose event at that same
        // step explains the tau. Step 0 leads to y, hence hiding, and step 2 to another tau, hence
        // non-determinism.
        context.revealed[{root.get(), 0}] = hidden.get();
        context.revealed[{root.get(), 2}] = internal.get();
        // The same leaf is entered twice to show that the panel lists repeated leaves without
        // merging them. Step 4 pairs a named machine with an unnamed one.
        context.leaves[{root.get(), 1}] = {named_leaf.get(), named_leaf.get()};
        context.leaves[{root.get(), 4}] = {named_leaf.get(), unnamed_leaf.get()};
    }

    void show(Behaviour const* behaviour, unsigned int index)
    {
        panel->set_behaviour_event(script().compiler_session(), context, behaviour, index);
    }
    bool visible(QWidget* widget) const { return widget->isVisibleTo(panel.get()); }

    MachinePtr left;
    MachinePtr unnamed;
    // Declared before the context and the panel, and so destroyed after them: the context keeps
    // raw pointers to these behaviours.
    std::unique_ptr<Behaviour> root, hidden, internal, named_leaf, unnamed_leaf;
    StandInDebugContext context;
    std::unique_ptr<BehaviourEventInformationWidget> panel = std::make_unique<BehaviourEventInformationWidget>();
};

TEST_F(EventPanel, VisibleEventShowsItsNameAndLeafEvents)
{
    show(root.get(), 1);
    EXPECT_TRUE(visible(panel->eventName));
    EXPECT_EQ(panel->eventName->text(), "x");
    EXPECT_FALSE(visible(panel->tauRevealGroupBox));
    EXPECT_TRUE(visible(panel->leafEventsGroupBox));
    // Each leaf takes two lines, the machine's name and then its event indented by four spaces, so
    // two leaves give four lines.
    EXPECT_EQ(panel->leafEventsLabel->text(), "LEFT\n    x\nLEFT\n    x");

    show(root.get(), 4);
    EXPECT_EQ(panel->leafEventsLabel->text(), "LEFT\n    x\n(Unnamed)\n    x");
}

TEST_F(EventPanel, TauIsExplainedByHidingOrNonDeterminism)
{
    show(root.get(), 0);
    EXPECT_EQ(panel->eventName->text(), QString::fromUtf8("τ"));
    EXPECT_TRUE(visible(panel->tauRevealGroupBox));
    // The y is read from the revealed behaviour's trace at index 0; the root's own trace has only
    // the tau there.
    EXPECT_EQ(panel->tauRevealLabel->text(), "This results from hiding:\ny");
    EXPECT_FALSE(visible(panel->leafEventsGroupBox));

    show(root.get(), 2);
    EXPECT_EQ(panel->tauRevealLabel->text(), "This results from non-determinisim.");
}

TEST_F(EventPanel, NoEventOrNoBehaviourHidesThePanel)
{
    show(root.get(), 1);
    // Step 3 holds 0, no event. Step 1 is shown before it so that there are visible parts to hide.
    show(root.get(), 3);
    for (QWidget* hidden_part :
         {static_cast<QWidget*>(panel->eventName), static_cast<QWidget*>(panel->tauRevealGroupBox),
          static_cast<QWidget*>(panel->leafEventsGroupBox)})
        EXPECT_FALSE(visible(hidden_part));

    show(root.get(), 1);
    panel->eventName->setText(QStringLiteral("untouched"));
    // The same behaviour and step again must not refresh the panel, so the marker stays.
    show(root.get(), 1);
    EXPECT_EQ(panel->eventName->text(), "untouched");
    // A null behaviour also makes the panel forget the pair it showed. Otherwise the next call
    // would count as a repetition and leave the name hidden, or still reading "untouched".
    show(nullptr, 1);
    EXPECT_FALSE(visible(panel->eventName));
    show(root.get(), 1);
    EXPECT_TRUE(visible(panel->eventName));
    EXPECT_EQ(panel->eventName->text(), "x");
}

// The eliding context of a real counterexample: the implementation's first step is the hidden x of
// LEFT, and its last the sequence event of LAST.
TEST_F(EventPanel, RealCounterexample)
{
    auto const& counterexample =
        dynamic_cast<SpecificationViolationCounterexample const&>(script().counterexample("RUN({y, z}) [T= NESTED"));
    ElidingBehaviourDebugContext real(counterexample);
    // The order matters: the context is initialised, then divided completely, and only then asked
    // for its behaviours. The assertions stop the test at the first step that fails.
    ASSERT_TRUE(real.initialise(nullptr, nullptr));
    ASSERT_TRUE(real.divide_all(nullptr, nullptr));
    // The last root behaviour is taken for the implementation's; the tau at its front, checked
    // next, is the hidden event that the panel has to explain.
    Behaviour const* const implementation = real.root_behaviours().back();
    ASSERT_EQ(implementation->trace().front(), TAU);

    panel->set_behaviour_event(script().compiler_session(), real, implementation, 0);
    EXPECT_EQ(panel->tauRevealLabel->text(), "This results from hiding:\nx");
    // Unlike the tau of the hand-made context, this one has a leaf event too, so both boxes are
    // filled for the same step.
    EXPECT_EQ(panel->leafEventsLabel->text(), "LEFT\n    x");

    panel->set_behaviour_event(script().compiler_session(), real, implementation, 1);
    EXPECT_EQ(panel->eventName->text(), "y");
    // Four lines are two leaves at two lines each: two component machines take part in the y.
    EXPECT_EQ(panel->leafEventsLabel->text().split('\n').size(), 4);

    // The trace is not empty, since its front was read above, so the subtraction cannot wrap
    // around.
    std::size_t const last = implementation->trace().size() - 1;
    panel->set_behaviour_event(script().compiler_session(), real, implementation, static_cast<unsigned int>(last));
    EXPECT_EQ(panel->eventName->text(), "z");
    panel->resize(320, 300);
    panel->show();
    save_picture(*panel, 75, QStringLiteral("event_panel"));
}

} // namespace
} // namespace Corvane::GUI::Testing
