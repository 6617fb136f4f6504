#include "gui/node_inspector_window.h"

#include "core/session_action_tracker.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"
#include "gui/divisible_node_graphics_item.h"

namespace Corvane::GUI {

NodeInspectorWindow::NodeInspectorWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                         SessionActionTracker& tracker, std::unique_ptr<DivisibleNode>& node,
                                         QWidget* parent)
    : QWidget(parent), session_(session), tracker(tracker), root_node_(std::move(node))
{
    ui_.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(root_node_->title());
}

NodeInspectorWindow::~NodeInspectorWindow() = default;

void NodeInspectorWindow::contract_all() {}

void NodeInspectorWindow::expand_all() {}

void NodeInspectorWindow::new_session_created() {}

void NodeInspectorWindow::update_slider() {}

void NodeInspectorWindow::zoom_slider_changed() {}

} // namespace Corvane::GUI
