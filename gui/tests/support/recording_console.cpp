#include "recording_console.h"

#include "event_loop.h"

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
}

void RecordingConsole::display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const&)
{
    record_call(QStringLiteral("display_communication_graph"));
}

void RecordingConsole::display_machine_graph(ProcessCompiler::SemanticModel, boost::intrusive_ptr<Machine> const&)
{
    record_call(QStringLiteral("display_machine_graph"));
}

void RecordingConsole::display_machine_structure(boost::intrusive_ptr<Machine> const&)
{
    record_call(QStringLiteral("display_machine_structure"));
}

void RecordingConsole::display_assertion_debugger(QSharedPointer<InteractiveAssertion> const&)
{
    record_call(QStringLiteral("display_assertion_debugger"));
}

void RecordingConsole::display_probe(std::unique_ptr<Probeable>&)
{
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
