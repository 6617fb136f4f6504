#pragma once

// The window that shows who talks to whom inside a high-level machine: one vertex per leaf component,
// labelled with the component's process name, and an edge between two components that take part together
// in at least one compiled rule, laid out by the external layout program. Selecting a vertex shows the
// component's name, alphabet and communication partners in the side bar. Unless "Show Global Events" is
// checked, edges made only of rules in which almost every component takes part are left out.

#include <atomic>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include <QMap>
#include <QString>

#include "gui/communication_graph_window_form.h"
#include "gui/graph_window.h"
#include "gui/remote_graph_renderer.h"
#include "lts/communication_graph.h"

class QGraphicsItem;

namespace Corvane {
class HighLevelMachine;
class Machine;
} // namespace Corvane

namespace Corvane::GUI {

// A top-level window that deletes itself when closed; see GraphWindow for its life. Every toggle of the
// check box lays the graph out again.
class CommunicationGraphWindow : public GraphWindow, private Ui::CommunicationGraphWindow {
    Q_OBJECT

public:
    CommunicationGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                             SessionActionTracker& action_tracker, boost::intrusive_ptr<HighLevelMachine> const& machine,
                             QWidget* parent = nullptr);
    ~CommunicationGraphWindow() override;

protected:
    void background_layout() override;
    QString write_graph_to_dot_file(QString const& path) const override;
    void layout_using_graphviz() override;

private Q_SLOTS:
    void selection_changed();
    void set_show_global_events(int new_state);

private:
    boost::intrusive_ptr<HighLevelMachine> machine;
    std::unique_ptr<CommunicationGraph> graph;
    std::unique_ptr<RemoteGraphRenderer<CommunicationGraph>> renderer;
    QMap<QGraphicsItem*, boost::intrusive_ptr<Machine>> item_machines;
    QMap<boost::intrusive_ptr<Machine>, unsigned long> vertex_numbers;
    // The state of "Show Global Events", kept on the GUI thread for the layout thread to read.
    std::atomic<bool> show_global_events{false};
};

} // namespace Corvane::GUI
