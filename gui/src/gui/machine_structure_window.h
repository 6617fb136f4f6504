#pragma once

// The window that shows how a compiled machine is built: a tree of its component machines and a side bar
// with the selected machine's name, the operator of the process it was compiled from, its alphabet and
// its leaf machines.

#include <memory>

#include <QWidget>

#include <boost/intrusive_ptr.hpp>

#include "ui_machine_structure_window.h"

class QCloseEvent;
class QModelIndex;
class QStandardItemModel;

namespace Corvane {
class Machine;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class HTMLRenderingDelegate;
class SessionActionTracker;

// GUI thread only; a top-level window that deletes itself when closed. The tracker must outlive it. Its
// geometry is saved when it closes and restored by the next one.
class MachineStructureWindow : public QWidget, private Ui::MachineStructureWindow {
    Q_OBJECT

public:
    MachineStructureWindow(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& tracker,
                           boost::intrusive_ptr<Machine> const& machine, QWidget* parent = nullptr);
    ~MachineStructureWindow() override;

    // The form's widgets, for the tests.
    Ui::MachineStructureWindow const& form() const { return *this; }
    QStandardItemModel* model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void selection_changed(QModelIndex const& new_index);
    void set_hide_unknown_machines(int new_state);
    void new_session_created();

private:
    // Connects the current model and the tree's selection model to the delegate and the side bar.
    void connect_model();

    std::shared_ptr<ProcessCompiler::Session> session_;
    SessionActionTracker& tracker_;
    QStandardItemModel* model_ = nullptr;
    std::unique_ptr<HTMLRenderingDelegate> delegate_;
    boost::intrusive_ptr<Machine> machine_;
};

} // namespace Corvane::GUI
