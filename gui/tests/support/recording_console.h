#pragma once

// A console for tests of the session objects and of the commands: it shows nothing, but records every
// block of text and every display call, from whichever thread they come, and answers 80 characters per
// line.

#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/console/interactive_console.h"
#include "gui/probe/probeable.h"

namespace Corvane::GUI::Testing {

// Made and destroyed on the GUI thread; the output operations may be called from any thread. Each
// record wakes the GUI thread, so that handle_events_until looks at its condition again.
class RecordingConsole : public InteractiveConsole {
public:
    struct Block {
        QString text;
        TextBlockType type;
        // Inserted before the prompt, else after the console's content.
        bool before_prompt;

        bool operator==(Block const&) const = default;
    };

    // The blocks of text in the order of insertion.
    std::vector<Block> blocks() const;
    // The display calls in order: "display_prompt(true)", "display_prompt(false)",
    // "display_machine_graph(<model number>)", "display_machine_structure" and so on.
    QStringList display_calls() const;
    // The machines, high-level machines, assertions and probeables handed to the display calls, in order.
    std::vector<boost::intrusive_ptr<Machine>> machines() const;
    std::vector<QSharedPointer<InteractiveAssertion>> debugged_assertions() const;
    // The probeables taken over by display_probe; they stay with the console.
    std::vector<Probeable const*> probeables() const;
    // Forgets what was recorded.
    void clear();

    void display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine) override;
    void display_machine_graph(ProcessCompiler::SemanticModel model,
                               boost::intrusive_ptr<Machine> const& machine) override;
    void display_machine_structure(boost::intrusive_ptr<Machine> const& machine) override;
    void display_assertion_debugger(QSharedPointer<InteractiveAssertion> const& assertion) override;
    // Records the call and takes the probeable over.
    void display_probe(std::unique_ptr<Probeable>& probeable) override;
    void insert(QString const& text, TextBlockType type) override;
    void insert_before_prompt(QString const& text, TextBlockType type) override;
    void display_prompt(bool redraw) override;
    int characters_per_line() const override { return 80; }

private:
    void record_block(Block block);
    void record_call(QString const& call);

    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
    QStringList display_calls_;
    std::vector<boost::intrusive_ptr<Machine>> machines_;
    std::vector<QSharedPointer<InteractiveAssertion>> debugged_assertions_;
    std::vector<std::unique_ptr<Probeable>> probeables_;
};

} // namespace Corvane::GUI::Testing
