#pragma once

// What the tests of the structure and inspector windows share: a script loaded into an interactive
// session (so that reloading it makes the windows' session an old one), machines and lazily evaluated
// processes of it, machines put together by hand where the compiler would not make them (an uncompiled
// high-level machine, compressions of chosen sizes), and the pictures it saves in gui-pictures/77.

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <QString>
#include <QTemporaryDir>

#include <boost/intrusive_ptr.hpp>

#include <gtest/gtest.h>

#include "core/input/interactive_session.h"
#include "lts/machine.h"
#include "processes/lazy_process.h"
#include "recording_console.h"

class QWidget;

// Texts in the messages of failed expectations.
inline void PrintTo(QString const& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Corvane::GUI::Testing {

constexpr int structure_issue = 77;

using MachinePtr = boost::intrusive_ptr<Machine>;

// A lazily evaluated process with the context its expansions bind names in.
struct LazyProcess {
    std::shared_ptr<ProcessCompiler::LazyProcess::Context> context;
    boost::intrusive_ptr<ProcessCompiler::Process> process;
};

class StructureTest : public ::testing::Test {
protected:
    StructureTest();
    ~StructureTest() override;

    InteractiveSession& interactive_session() { return console_.session(); }
    std::shared_ptr<ProcessCompiler::Session> const& session() { return interactive_session().session(); }
    SessionActionTracker& tracker() { return interactive_session().action_tracker(); }

    // The machine of the process that the text names, compiled in the traces model.
    MachinePtr machine(std::string const& text);
    // The process that the text names, evaluated lazily (nothing is expanded yet).
    LazyProcess lazy_process(std::string const& text);
    // The number of the event; fails the test for an unknown one.
    unsigned int event(std::string const& name);

    // A compressed machine over `original` whose result is `result`, claiming that the original had
    // `old_states` states.
    static MachinePtr compression(MachinePtr const& result, MachinePtr const& original, unsigned int old_states);
    // A high-level machine interleaving the components, uncompiled unless `compile` says so.
    MachinePtr interleaving(std::vector<MachinePtr> const& components, bool compile);

    // Loads the script again: the session that the windows hold becomes one session older.
    void reload();
    // Sets "gui.close_windows_on_load" for this test.
    static void set_close_windows_on_load(bool on);

    // Saves the picture of the window under the issue's folder.
    static void picture(QWidget& window, QString const& name);

private:
    QTemporaryDir folder_;
    RecordingConsole console_;
};

} // namespace Corvane::GUI::Testing
