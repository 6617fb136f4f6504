#pragma once

// The script of the debugger panels' tests, loaded once per program into an interactive session with a
// recording console, its checked assertions, machines compiled in its session and counterexample items
// over the checks' counterexamples.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QSharedPointer>
#include <QString>

#include <boost/intrusive_ptr.hpp>

#include <gtest/gtest.h>

#include "compiler/semantic_model.h"
#include "lts/machine.h"

// Texts in the messages of failed expectations.
inline void PrintTo(QString const& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Corvane {
class Counterexample;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {
class CounterexampleItem;
class InteractiveAssertion;
class InteractiveSession;
class SessionActionTracker;
} // namespace Corvane::GUI

namespace Corvane::GUI::Testing {

class RecordingConsole;

// GUI thread only. Made on first use and destroyed by the test program's environment, before the
// application object goes.
class PanelsScript {
public:
    static PanelsScript& instance();
    // Deletes the instance, if any (the environment's tear-down).
    static void destroy();
    ~PanelsScript();

    InteractiveSession& session();
    std::shared_ptr<ProcessCompiler::Session> const& compiler_session();
    SessionActionTracker& tracker();

    // The script's assertion with this text, checked once (the first call waits for the check).
    QSharedPointer<InteractiveAssertion> checked(QString const& text);
    // The first counterexample of that assertion; it belongs to the engine assertion.
    Counterexample const& counterexample(QString const& text);

    // The machine of the process that the text names, compiled in the session.
    MachinePtr machine(std::string const& text, ProcessCompiler::SemanticModel model = ProcessCompiler::T);
    // A machine of another session, which this session never registered.
    MachinePtr foreign_machine();
    // The number of the event printed as `name`; fails the test when there is none.
    unsigned int event(std::string const& name);

private:
    PanelsScript();

    std::unique_ptr<RecordingConsole> console_;
    std::unique_ptr<RecordingConsole> other_console_;
};

inline PanelsScript& script()
{
    return PanelsScript::instance();
}

// Waits for the division of a counterexample item made by the test (start_division() is called) and
// for the relayout that follows; false when the division failed or took too long.
bool divide(CounterexampleItem& item);

} // namespace Corvane::GUI::Testing
