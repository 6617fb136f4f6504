/*
 * Draws a node tree in a graphics scene under a heading, with buttons to fold it and a slider to
 * zoom. The constructor takes over the node, builds the items and connects the controls. The view
 * and the slider are kept in step by two slots, one for each direction. When the tracker reports a
 * new session, the window closes or gains a warning line above the heading, depending on a
 * setting.
 */
#include "gui/node_inspector_window.h"

#include <QAction>
#include <QKeySequence>
#include <QPainter>

#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/assertion_debug_window.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"
#include "gui/divisible_node_graphics_item.h"
#include "gui/widgets/zoom_slider.h"
#include "gui/window_settings.h"

namespace Corvane::GUI {

namespace {

// The fixed-width font of the theme, its size scaled (and truncated to whole points).
QFont scaled_fixed_width_font(double factor)
{
    QFont font = Theme::instance()->fixed_width_font();
    // A theme size of 11 points with factor 1.6 gives 17.6, so 17; with 1.2 it gives 13.2, so 13.
    font.setPointSize(static_cast<int>(font.pointSizeF() * factor));
    return font;
}

// The caller owns the new item until it adds it to the scene.
ExtendedGraphicsTextItem* new_heading(double font_factor, QColor const& colour, QString const& text)
{
    auto* item = new ExtendedGraphicsTextItem();
    item->setFont(scaled_fixed_width_font(font_factor));
    item->setMaximumCharacters(-1);
    item->setPen(QPen(colour));
    item->setBrush(QBrush(colour));
    item->setText(text);
    return item;
}

} // namespace

// The caller's node pointer is null afterwards, so the body reads the tree through root_node_
// only.
NodeInspectorWindow::NodeInspectorWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                         SessionActionTracker& tracker, std::unique_ptr<DivisibleNode>& node,
                                         QWidget* parent)
    : QWidget(parent), session_(session), tracker(tracker), root_node_(std::move(node))
{
    ui_.setupUi(this);
    // The window must be created with new, as closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);

    connect(&tracker, SIGNAL(session_created()), this, SLOT(new_session_created()));
    connect(&tracker, SIGNAL(shutdown_requested()), this, SLOT(close()));

    auto* close_action = new QAction(tr("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    addAction(close_action);

    Theme const& theme = *Theme::instance();
    ui_.graphGraphicsView->setScene(&scene_);
    ui_.graphGraphicsView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ui_.graphGraphicsView->setBackgroundBrush(theme.base_color());

    connect(ui_.graphGraphicsView, SIGNAL(scale_factor_changed()), this, SLOT(update_slider()));
    // actionTriggered comes from user actions and not from setValue, so a slider moved to follow
    // the view does not send a zoom back to it.
    connect(ui_.zoomSlider, SIGNAL(actionTriggered(int)), this, SLOT(zoom_slider_changed()));
    connect(ui_.contractAll, SIGNAL(clicked()), this, SLOT(contract_all()));
    connect(ui_.expandAll, SIGNAL(clicked()), this, SLOT(expand_all()));

    setWindowTitle(root_node_->title());

    title_item_ = new_heading(1.6, theme.prompt_color(), windowTitle());
    title_item_->setPos(0, 0);
    scene_.addItem(title_item_);

    // The item refers to the node and does not own it, so root_node_ has to stay alive as long as
    // the item does.
    root_item_ = new DivisibleNodeGraphicsItem(*root_node_, nullptr);
    // Leaves a gap of 10 below the heading: a heading 30 high puts the tree at y = 40.
    root_item_->setPos(0, title_item_->boundingRect().height() + 10);
    scene_.addItem(root_item_);
    // The scene's rectangle follows the tree from the first layout on.
    root_item_->relayout();
}

// Clearing the scene deletes the heading, the tree and the warning, which the class holds only as
// plain pointers.
NodeInspectorWindow::~NodeInspectorWindow()
{
    // The items go before the nodes they show.
    scene_.clear();
}

void NodeInspectorWindow::contract_all()
{
    root_item_->set_expanded(false, true);
}

void NodeInspectorWindow::expand_all()
{
    root_item_->set_expanded(true, true);
}

void NodeInspectorWindow::new_session_created()
{
    // At age 0 there is nothing to warn about.
    int const age = tracker.session_age(*session_);
    if (age == 0)
        return;
    if (close_windows_on_load.value() == Flag::on) {
        close();
        return;
    }
    // The warning is made once, at the first call that needs it; later calls only change its text.
    if (warning_item_ == nullptr) {
        warning_item_ = new_heading(1.2, Theme::instance()->warning_color(), old_session_warning_text(1));
        QSizeF const size = warning_item_->boundingRect().size();
        // Places the line above the heading at y = 0: a height of 20 gives y = -30. The position
        // comes from the text for age 1 and is not computed again.
        warning_item_->setPos(0, -(size.height() + 10));
        scene_.addItem(warning_item_);
        // The item is centred on its position: the scene grows to its whole rectangle, so that a fitted
        // view shows the line in full.
        scene_.setSceneRect(scene_.sceneRect().united(warning_item_->sceneBoundingRect()));
    }
    // Also runs right after creation, so the real age replaces the text used for measuring.
    warning_item_->setText(old_session_warning_text(age));
    warning_item_->update();
}

void NodeInspectorWindow::update_slider()
{
    // The view reports a pair of factors; the slider follows the first.
    follow_view_zoom(*ui_.zoomSlider, ui_.graphGraphicsView->scaleFactor().first);
}

void NodeInspectorWindow::zoom_slider_changed()
{
    apply_zoom_slider(*ui_.zoomSlider, *ui_.graphGraphicsView);
}

} // namespace Corvane::GUI
