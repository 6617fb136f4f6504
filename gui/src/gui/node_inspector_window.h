#pragma once

// The window that shows one divisible node (a state of a machine or a process) as a tree that the user
// unfolds into its component nodes, level by level or all at once, with a zoom slider.

#include <memory>

#include <QGraphicsScene>
#include <QWidget>

#include "ui_node_inspector_window.h"

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class DivisibleNode;
class DivisibleNodeGraphicsItem;
class ExtendedGraphicsTextItem;
class SessionActionTracker;

// GUI thread only; a top-level window that deletes itself when closed. It owns the node tree; the
// tracker must outlive it.
class NodeInspectorWindow : public QWidget {
    Q_OBJECT

public:
    // Takes the node out of `node`; the caller shows the window.
    NodeInspectorWindow(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& tracker,
                        std::unique_ptr<DivisibleNode>& node, QWidget* parent = nullptr);
    ~NodeInspectorWindow() override;

    DivisibleNodeGraphicsItem* root_item() const { return root_item_; }
    ExtendedGraphicsTextItem* title_item() const { return title_item_; }
    ExtendedGraphicsTextItem* warning_item() const { return warning_item_; }
    QGraphicsScene& scene() { return scene_; }
    Ui::NodeInspectorWindow const& form() const { return ui_; }

private Q_SLOTS:
    void contract_all();
    void expand_all();
    void new_session_created();
    void update_slider();
    void zoom_slider_changed();

private:
    Ui::NodeInspectorWindow ui_;
    std::shared_ptr<ProcessCompiler::Session> session_;
    SessionActionTracker& tracker;
    std::unique_ptr<DivisibleNode> root_node_;
    QGraphicsScene scene_;
    DivisibleNodeGraphicsItem* root_item_ = nullptr;
    ExtendedGraphicsTextItem* title_item_ = nullptr;
    ExtendedGraphicsTextItem* warning_item_ = nullptr;
};

} // namespace Corvane::GUI
