#pragma once

// The base of the windows that show a graph laid out by the external layout program (the machine graph
// and the communication graph windows): the scene, the layout thread with its canceller and the spinner
// over the window while it runs, the zoom slider bound to the view, saving the graph as DOT text or as an
// image, the Close and Cancel actions, and the warning line once the window's session has become old.

#include <functional>
#include <memory>

#include <QGraphicsScene>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QThread>
#include <QWidget>

#include "runtime/cancellation.h"

class QCloseEvent;
class QPushButton;
class QSlider;
class QTextStream;

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class ExtendedGraphicsTextItem;
class MapsStyleView;
class ProgressSpinner;
class SessionActionTracker;

// A top-level window on the GUI thread. A subclass builds its form, calls setup_graph_window and then
// start_graph_layout. background_layout runs on the layout thread and touches only the subclass's own
// layout fields, layout_succeeded and (through set_spinner_message) the spinner; the GUI thread reads
// them after the thread has finished. Closing the window while the layout runs cancels it; the window
// then closes once the thread has ended, without drawing.
class GraphWindow : public QWidget {
    Q_OBJECT

public:
    GraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session, SessionActionTracker& action_tracker,
                QWidget* parent = nullptr);
    ~GraphWindow() override;

    // Called on the GUI thread with every message the spinner is given, in order. For tests.
    static std::function<void(QString const&)>& spinner_message_hook_for_testing();

protected:
    // On the layout thread: prepares the graph, builds the renderer, lays it out and stores the result in
    // layout_succeeded. May throw CancelledException.
    virtual void background_layout() = 0;
    // Writes the graph as DOT text; empty on success, else the error text to show.
    virtual QString write_graph_to_dot_file(QString const& path) const = 0;

    // Binds the subclass's view, zoom slider and save button to the window.
    void setup_graph_window(MapsStyleView* view, QSlider* slider, QPushButton* save_button);
    // Clears the scene and starts the layout thread.
    void start_graph_layout();

    // The spinner's message followed by an ellipsis; from any thread (handed to the GUI thread queued).
    void set_spinner_message(QString const& message);

    // For layout_using_graphviz: true when there is nothing to draw. A cancelled layout draws nothing; a
    // failed one shows `failure_text` (or the error that ended the layout) under "Layout Failed" and
    // closes the window.
    bool layout_ended_without_result(QString const& failure_text);
    // Adds the window's title above a layout whose bounding box (in the layout program's points, as the
    // xdot parser gives it) is drawn at `scale`, with the tool tip, and sets the scene's rectangle around
    // both.
    void add_title(QRectF const& layout_box, double scale, QString const& tool_tip);
    // Writes the text through `write` into the file (UTF-8, truncated); empty on success, else the error.
    static QString write_text_file(QString const& path, std::function<void(QTextStream&)> const& write);

    // After drawing: when the window has shown the session as old, the warning line below the drawing
    // again (a new layout clears the scene and the line with it).
    void restore_old_session_warning();
    // Cancels a running layout and waits for its thread; the destructors of subclasses call it.
    void finish_layout_thread();

    void closeEvent(QCloseEvent* event) override;

protected Q_SLOTS:
    // On the GUI thread after the layout thread has finished: draws the layout, or reports its failure.
    virtual void layout_using_graphviz() = 0;
    void layout_graphviz_background_thread();
    void update_slider();
    void zoom_slider_changed();
    void cancel_render();
    void save_graph();
    void new_session_created();

protected:
    std::shared_ptr<ProcessCompiler::Session> session;
    SessionActionTracker& action_tracker;
    ProgressSpinner* progress_spinner;
    Canceller canceller;
    bool layout_succeeded = false;
    // The text of an error other than a cancellation that ended the last layout; empty when none did.
    QString layout_error;
    QGraphicsScene scene;
    QThread layout_thread;
    ExtendedGraphicsTextItem* old_session_warning = nullptr;
    MapsStyleView* graph_view = nullptr;
    QSlider* zoom_slider = nullptr;

private:
    // Whether a newer session has been reported by the warning line.
    bool session_reported_old = false;

    // Makes the warning line below the scene's rectangle when there is none, and sets its age.
    void show_old_session_warning(int age);
};

} // namespace Corvane::GUI
