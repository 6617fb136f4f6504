#pragma once

// The debugger's panel for the selected behaviour: the machine that performed it, the events of its trace,
// how it ends (the acceptance it offers, its divergence or its loop), the operator of the machine's
// process, and buttons that open the machine in the probe, graph, structure and communication graph
// windows.

#include <memory>

#include <QFrame>

#include "gui/debug_viewer/behaviour_information_widget_form.h"

namespace Corvane {
class Behaviour;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class SessionActionTracker;

// GUI thread only. Keeps the session alive; the behaviour belongs to the debug window, which keeps it alive
// while the panel shows it.
class BehaviourInformationWidget : public QFrame, public Ui::BehaviourInformationWidget {
    Q_OBJECT

public:
    explicit BehaviourInformationWidget(QWidget* parent = nullptr);
    ~BehaviourInformationWidget() override;

    // Shows the behaviour (null: shows nothing). The same behaviour again changes nothing.
    void set_behaviour(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& tracker,
                       Behaviour const* behaviour);

    Behaviour const* behaviour() const { return behaviour_; }

private Q_SLOTS:
    void show_graph();
    void show_probe();
    void show_machine_structure();
    void show_communication_graph();

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    SessionActionTracker* tracker_ = nullptr;
    Behaviour const* behaviour_ = nullptr;
};

} // namespace Corvane::GUI
