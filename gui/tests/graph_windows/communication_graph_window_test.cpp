// The communication graph window: which edges show with and without global events, the labels of
// compressed components, the partner list, the side bar and saving as DOT.
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGroupBox>
#include <QTemporaryDir>

#include "event_loop.h"
#include "graph_window_fixture.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/widgets/scrolling_label.h"
#include "pictures.h"

namespace Corvane::GUI {
namespace {

using Testing::GraphWindowTest;

class CommunicationGraphWindowTest : public GraphWindowTest {
protected:
    // The vertex items by their text (the title item is not one: it cannot be selected).
    std::map<QString, ExtendedGraphicsTextItem*> vertices(GraphWindow& window)
    {
        std::map<QString, ExtendedGraphicsTextItem*> found;
        for (auto* const item : items<ExtendedGraphicsTextItem>(window))
            if (item->flags() & QGraphicsItem::ItemIsSelectable)
                found[item->text()] = item;
        return found;
    }
    std::size_t edge_count(GraphWindow& window) { return items<QGraphicsPathItem>(window).size(); }

    void toggle_global_events(GraphWindow& window, int drawings)
    {
        auto* const box = window.findChild<QCheckBox*>("showGlobalEvents");
        box->setChecked(!box->isChecked());
        ASSERT_TRUE(wait_until_drawn(QPointer<GraphWindow>(&window), drawings));
    }

    QString saved_dot(GraphWindow& window)
    {
        QTemporaryDir folder;
        QString const path = folder.filePath("graph.dot");
        EXPECT_EQ(save_as(window, path), std::make_pair(QString(), QString()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
};

TEST_F(CommunicationGraphWindowTest, EdgesOfGlobalEventsShowOnlyWhenAsked)
{
    // Every edge of Three carries only tick: leaving them all out would show nothing, so all stay.
    QPointer<CommunicationGraphWindow> const three = open_communication_graph(high_level_machine("Three"));
    ASSERT_TRUE(wait_until_drawn(three));
    EXPECT_EQ(spinner_messages, QStringList({"Laying out", "Rendering"}));
    EXPECT_EQ(vertices(*three).size(), 3u);
    EXPECT_EQ(edge_count(*three), 3u);
    three->close();
    ASSERT_TRUE(wait_until_closed(three));

    spinner_messages.clear();
    QPointer<CommunicationGraphWindow> const four = open_communication_graph(high_level_machine("Four"));
    ASSERT_TRUE(wait_until_drawn(four));
    EXPECT_EQ(four->windowTitle(), "Four");
    auto const names = vertices(*four);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.begin()->first, "A");
    EXPECT_EQ(edge_count(*four), 2u) << "A-B and C-D";
    EXPECT_EQ(saved_dot(*four), "graph G {\n0[label=\"A\"];\n1[label=\"B\"];\n2[label=\"C\"];\n3[label=\"D\"];\n"
                                "  0 -- 1;\n  2 -- 3;\n}\n");
    Testing::save_picture(*four, 76, "communication_graph_without_global_events");

    toggle_global_events(*four, 2);
    EXPECT_EQ(edge_count(*four), 6u);
    Testing::save_picture(*four, 76, "communication_graph_with_global_events");
}

TEST_F(CommunicationGraphWindowTest, CompressionsOfNamedProcessesAreLabelledWithTheProcessName)
{
    QPointer<CommunicationGraphWindow> const window = open_communication_graph(high_level_machine("Named"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto const names = vertices(*window);
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(names.count("Worker"), 1u);
    EXPECT_EQ(names.count("Other"), 1u);
    EXPECT_TRUE(saved_dot(*window).contains("[label=\"Worker\"];"));
    names.at("Other")->setSelected(true);
    QString const partners = window->findChild<ScrollingLabel*>("communicationPartners")->text();
    EXPECT_TRUE(partners.startsWith("Worker: \n")) << partners.toStdString();
    EXPECT_EQ(window->findChild<ScrollingLabel*>("machineName")->text(), "Other");
}

TEST_F(CommunicationGraphWindowTest, TheSideBarListsThePartnersAndTheirEvents)
{
    QPointer<CommunicationGraphWindow> const window = open_communication_graph(high_level_machine("Partners"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto* const frame = window->findChild<QFrame*>("informationContainer");
    EXPECT_FALSE(frame->isVisible());
    auto const names = vertices(*window);
    ASSERT_EQ(names.count("X"), 1u);
    ASSERT_EQ(names.count("Y"), 1u);
    for (auto* const item : items<ExtendedGraphicsTextItem>(*window)) {
        if (item->text() == "Partners") {
            EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable) << "the title";
        }
    }

    names.at("X")->setSelected(true);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(window->findChild<ScrollingLabel*>("machineName")->text(), "X");
    EXPECT_EQ(window->findChild<ScrollingLabel*>("alphabet")->text(), "{a, b}");
    EXPECT_TRUE(window->findChild<QGroupBox*>("communicationPartnersGroupBox")->isVisible());
    EXPECT_EQ(window->findChild<ScrollingLabel*>("communicationPartners")->text(), "Y: \n    (b, c), \n    {a}\n");
    Testing::save_picture(*window, 76, "communication_graph_partners");

    scene(*window).clearSelection();
    EXPECT_FALSE(frame->isVisible());
}

// The pairs of events list in the order of their values whatever numbers the session gave the events:
// here the partner's events are numbered backwards, so the rules, which follow the numbers, meet the
// pair of z before that of y.
TEST_F(CommunicationGraphWindowTest, PartnersPairsListInTheOrderOfTheirValues)
{
    machine("Backwards");
    ASSERT_GT(event("y"), event("z")) << "z was not numbered before y";
    QPointer<CommunicationGraphWindow> const window = open_communication_graph(high_level_machine("Renamed"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto const names = vertices(*window);
    ASSERT_EQ(names.count("WX"), 1u);
    names.at("WX")->setSelected(true);
    EXPECT_EQ(window->findChild<ScrollingLabel*>("communicationPartners")->text().toStdString(),
              "YZ: \n    (w, y), (x, z)\n");
}

// A new layout clears the scene: the line of an old session comes back after it.
TEST_F(CommunicationGraphWindowTest, TheOldSessionLineSurvivesANewLayout)
{
    QPointer<CommunicationGraphWindow> const window = open_communication_graph(high_level_machine("Four"));
    ASSERT_TRUE(wait_until_drawn(window));
    ProcessCompiler::CSP::CSPSession reload;
    tracker.new_session_created(reload);
    toggle_global_events(*window, 2);
    int lines = 0;
    for (auto* const item : items<ExtendedGraphicsTextItem>(*window))
        if (item->text() == "WARNING: From an old session (age is 1)")
            ++lines;
    EXPECT_EQ(lines, 1);
    Testing::save_picture(*window, 76, "communication_graph_old_session");
}

// The layout thread hands the spinner its messages while the GUI thread paints it (run under the
// AddressSanitizer stage too).
TEST_F(CommunicationGraphWindowTest, LaysOutAHundredTimesInARow)
{
    QPointer<CommunicationGraphWindow> const window = open_communication_graph(high_level_machine("Four"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto* const box = window->findChild<QCheckBox*>("showGlobalEvents");
    for (int layout = 2; layout <= 100; ++layout) {
        box->setChecked(!box->isChecked());
        ASSERT_TRUE(wait_until_drawn_or_closed([&] { return window.isNull(); }, layout));
        ASSERT_FALSE(window.isNull());
        ASSERT_EQ(edge_count(*window), layout % 2 == 0 ? 6u : 2u) << layout;
    }
    EXPECT_EQ(spinner_messages.count("Laying out"), 100);
}

} // namespace
} // namespace Corvane::GUI
