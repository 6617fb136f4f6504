#pragma once

// The window in which a user probes a state: a tree over the probeable model
// whose top row is the probed state and whose rows unfold on demand. Selecting a
// row shows the trace to it and highlights every row of the same state.

#include <memory>

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "ui_probe_window.h"

class QCloseEvent;

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class HTMLRenderingDelegate;
class Probeable;
class ProbeableModel;
class ProgressSpinner;
class SessionActionTracker;

// GUI thread. Top-level, deleted when closed; closing waits for the model's
// background work to stop.
class ProbeWindow : public QWidget, public Ui::ProbeWindow {
    Q_OBJECT

public:
    // Takes the probeable out of the pointer; the caller shows the window.
    ProbeWindow(std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker, QWidget* parent);
    ~ProbeWindow() override;

    ProbeableModel* model() const { return model_; }

public Q_SLOTS:
    void cancel_operation();
    void selection_changed(QModelIndex const& new_index);
    void operation_finished(QModelIndex const& index);
    void new_session_created();
    void launch_node_inspector();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    SessionActionTracker& tracker_;
    ProbeableModel* model_ = nullptr;
    std::unique_ptr<HTMLRenderingDelegate> delegate_;
    QString stylesheet_;
    QString highlight_stylesheet_;
    bool first_operation_ = true;
    ProgressSpinner* spinner_ = nullptr;
};

} // namespace Corvane::GUI
