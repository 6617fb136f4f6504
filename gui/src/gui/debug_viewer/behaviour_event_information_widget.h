#pragma once

// The debugger's panel for the selected event of a behaviour: the event's name, where a tau comes from
// (hiding a visible event of a component, and which, or non-determinism), and the leaf components that
// took part in the event with the event each of them performed.

#include <cstdint>
#include <memory>

#include <QFrame>

#include "gui/debug_viewer/behaviour_event_information_widget_form.h"

namespace Corvane {
class Behaviour;
class BehaviourDebugContext;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// GUI thread only. The behaviour belongs to the debug window, which keeps it alive while the panel shows it.
class BehaviourEventInformationWidget : public QFrame, public Ui::BehaviourEventInformationWidget {
public:
    explicit BehaviourEventInformationWidget(QWidget* parent = nullptr);

    // Shows the event at the index of the behaviour's trace (the index must lie within it); a null behaviour
    // or an entry of no event hides the panel. The same behaviour and index again change nothing.
    void set_behaviour_event(std::shared_ptr<ProcessCompiler::Session> const& session,
                             BehaviourDebugContext const& context, Behaviour const* behaviour, unsigned int index);

private:
    Behaviour const* behaviour_ = nullptr;
    std::uint32_t event_index_ = 0xFFFFFFFF;
};

} // namespace Corvane::GUI
