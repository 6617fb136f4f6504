#pragma once

// What the graph window tests share: a script loaded into a session, the session's action tracker, windows
// opened on its machines, the spinner's messages, and dialogs answered by a timer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QGraphicsScene>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "event_loop.h"
#include "cspm/csp_session.h"
#include "gui/communication_graph_window.h"
#include "gui/machine_graph_window.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "lts/tabular_enumerated_machine.h"

namespace Corvane::GUI::Testing {

// The script of every test:
// - P = a -> STOP; Q: a ✓ and a τ transition (Q = (b -> SKIP) |~| STOP);
// - M: states root -a-> choice, root -a-> cstate, choice -a-> root, choice -b-> STOP, cstate -c-> root;
// - Three: three components that synchronise only on tick;
// - Four: A and B share a, C and D share b, all four share tick;
// - Named: a compression of the named process Worker beside another component;
// - Partners: X and Y share a, and perform b and c together (renaming);
// - Quoted: an event whose text holds quotation marks.
extern char const* const script;

class GraphWindowTest : public ::testing::Test {
protected:
    GraphWindowTest();
    ~GraphWindowTest() override;

    static std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& session();

    // The process compiled in the traces model.
    static boost::intrusive_ptr<Machine> machine(std::string const& process);
    static boost::intrusive_ptr<HighLevelMachine> high_level_machine(std::string const& process);
    static TabularEnumeratedMachine& tabular(boost::intrusive_ptr<Machine> const& machine);
    // The number of the event with this text.
    static unsigned int event(std::string const& text);

    // A shown window at the machine's root (or the node), highlighting the behaviour when there is one.
    QPointer<MachineGraphWindow> open_machine_graph(boost::intrusive_ptr<Machine> const& machine,
                                                    Behaviour const* behaviour = nullptr, Node const* node = nullptr);
    QPointer<CommunicationGraphWindow> open_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine);

    // Handles events until the window has drawn its graph (the spinner said "Rendering" `drawings` times in
    // all) and the spinner has faded out, or is gone; true when it has drawn.
    template <class Window>
    bool wait_until_drawn(QPointer<Window> const& window, int drawings = 1)
    {
        return wait_until_drawn_or_closed([&] { return window.isNull(); }, drawings) && !window.isNull() &&
               spinner_gone(*window);
    }
    // Handles events until the window is gone. A window that the test closed directly is deleted only when
    // its deferred deletion is delivered by hand: the test runs outside any event loop.
    template <class Window>
    static bool wait_until_closed(QPointer<Window> const& window)
    {
        return handle_events_until([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        });
    }

    static QGraphicsScene& scene(GraphWindow& window);
    template <class Item>
    static std::vector<Item*> items(GraphWindow& window)
    {
        std::vector<Item*> found;
        for (QGraphicsItem* const item : scene(window).items(Qt::AscendingOrder))
            if (auto* const typed = dynamic_cast<Item*>(item))
                found.push_back(typed);
        return found;
    }

    // Runs `answer` with the first modal dialog that shows; deleting the timer stops waiting.
    static QPointer<QTimer> answer_next_dialog(std::function<void(QWidget&)> answer);
    // Answers the next save dialog with the file, the next message box by recording its title and text
    // (empty when none showed) and pressing Ok, and clicks the window's Save button.
    std::pair<QString, QString> save_as(GraphWindow& window, QString const& file);

    // Handles events until the window's spinner has faded out; true when it has.
    static bool spinner_gone(GraphWindow& window);
    // Handles events until `closed` says so or the spinner has said "Rendering" that many times in all.
    bool wait_until_drawn_or_closed(std::function<bool()> const& closed, int drawings);

    SessionActionTracker tracker;
    // The spinner's messages in order, over all windows of the test.
    QStringList spinner_messages;
};

} // namespace Corvane::GUI::Testing
