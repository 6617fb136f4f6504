/*
 * Prints the counterexamples of a checked assertion as text. The console turns the argument into
 * an assertion, the session printer writes each counterexample into a string stream, and the
 * result is inserted into the console one counterexample at a time.
 */
#include "core/console/commands/assertion_counterexample_command.h"

#include <sstream>

#include "core/console/auto_completers/assertion_auto_completer.h"
#include "core/console/interactive_console.h"
#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "pretty_printer/session_printing.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane::GUI {

AssertionCounterexampleCommand* AssertionCounterexampleCommand::instance()
{
    static AssertionCounterexampleCommand command;
    return &command;
}

AutoCompleter* AssertionCounterexampleCommand::autocompleter() const
{
    return AssertionAutoCompleter::instance();
}

void AssertionCounterexampleCommand::execute(InteractiveConsole& console, QString const& argument,
                                             Canceller*) const
{
    QSharedPointer<InteractiveAssertion> const assertion = console.checked_assertion_at_index(argument);
    // Without an assertion there is nothing to print, and the command ends here.
    if (!assertion)
        return;
    // This pointer keeps the refinement assertion alive while its counterexamples are read through
    // the reference below.
    boost::intrusive_ptr<Assertion> const checked = assertion->refinement_assertion();
    Assertion::Counterexamples const& counterexamples = checked->counterexamples();
    std::size_t const count = counterexamples.size();
    for (std::size_t index = 0; index < count; ++index) {
        std::ostringstream out;
        {
            // The printer lives in a block of its own so that it is destroyed before the stream is
            // read; whatever its destructor may still write is then part of the text.
            ProcessCompiler::SessionPrinter printer(out, assertion->session().get(), true, false, 80);
            printer << PrettyPrinter::detail::DescribedCounterexample{*counterexamples[index]};
        }
        QString text = to_qstring(out.str());
        // A single counterexample is printed bare. With two, the first gets the heading
        // "Counterexample 1:" and a line break at its end, the second gets "Counterexample 2:" and
        // no closing break.
        if (count > 1) {
            text.prepend(QStringLiteral("Counterexample %1:\n").arg(index + 1));
            if (index + 1 < count)
                text += QLatin1Char('\n');
        }
        console.insert(text, InteractiveConsole::OutputText);
    }
}

QString const& AssertionCounterexampleCommand::detailed_description() const
{
    static QString const text = QStringLiteral(":counterexamples <assertion index>\nPretty-prints a textual description of the counterexample to the specified\nassertion.");
    return text;
}

QString const& AssertionCounterexampleCommand::short_description() const
{
    static QString const text = QStringLiteral("Prints the counterexamples to the specified assertion, assuming it failed.");
    return text;
}

} // namespace Corvane::GUI
