/*
 * Stands in for a console by storing what it is told to show, so that tests can look at it later.
 * Calls may come from other threads: one mutex guards all the records, and readers get copies.
 * Each recording wakes the GUI thread after releasing the mutex, so a test waiting in
 * handle_events_until checks its condition again.
 */
#include "recording_console.h"

#include "core/input/interactive_assertion.h"
#include "event_loop.h"
#include "lts/high_level_machine.h"

namespace Corvane::GUI::Testing {

std::vector<RecordingConsole::Block> RecordingConsole::blocks() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return blocks_;
}

QStringList RecordingConsole::display_calls() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return display_calls_;
}

void RecordingConsole::clear()
{
    std::lock_guard<std::mutex> const lock(mutex_);
    blocks_.clear();
    display_calls_.clear();
    machines_.clear();
    debugged_assertions_.clear();
    probeables_.clear();
}

std::vector<boost::intrusive_ptr<Machine>> RecordingConsole::machines() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return machines_;
}

std::vector<QSharedPointer<InteractiveAssertion>> RecordingConsole::debugged_assertions() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return debugged_assertions_;
}

// The pointers are borrowed: the console keeps ownership, and they dangle after clear().
std::vector<Probeable const*> RecordingConsole::probeables() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    std::vector<Probeable const*> kept;
    for (std::unique_ptr<Probeable> const& probeable : probeables_)
        kept.push_back(probeable.get());
    return kept;
}

void RecordingConsole::display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        machines_.emplace_back(machine.get());
    }
    // The call is recorded after the machine, so a test that waits for the call's name also finds
    // the machine. The lock above is released first because record_call takes the same mutex.
    record_call(QStringLiteral("display_communication_graph"));
}

void RecordingConsole::display_machine_graph(ProcessCompiler::SemanticModel model,
                                             boost::intrusive_ptr<Machine> const& machine)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        machines_.push_back(machine);
    }
    // The model appears as its number, so model 1 is recorded as display_machine_graph(1).
    record_call(QStringLiteral("display_machine_graph(%1)").arg(static_cast<int>(model)));
}

void RecordingConsole::display_machine_structure(boost::intrusive_ptr<Machine> const& machine)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        machines_.push_back(machine);
    }
    record_call(QStringLiteral("display_machine_structure"));
}

void RecordingConsole::display_assertion_debugger(QSharedPointer<InteractiveAssertion> const& assertion)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        debugged_assertions_.push_back(assertion);
    }
    record_call(QStringLiteral("display_assertion_debugger"));
}

void RecordingConsole::display_probe(std::unique_ptr<Probeable>& probeable)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        // Ownership moves to the console and the caller's pointer is left null.
        probeables_.push_back(std::move(probeable));
    }
    record_call(QStringLiteral("display_probe"));
}

void RecordingConsole::insert(QString const& text, TextBlockType type)
{
    record_block({text, type, false});
}

void RecordingConsole::insert_before_prompt(QString const& text, TextBlockType type)
{
    record_block({text, type, true});
}

void RecordingConsole::display_prompt(bool redraw)
{
    record_call(redraw ? QStringLiteral("display_prompt(true)") : QStringLiteral("display_prompt(false)"));
}

void RecordingConsole::record_block(Block block)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    // Without this event a GUI thread blocked in processEvents would not notice a block added by
    // another thread until something else woke it.
    wake_gui_thread();
}

void RecordingConsole::record_call(QString const& call)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        display_calls_.append(call);
    }
    wake_gui_thread();
}

} // namespace Corvane::GUI::Testing
