// The human-readable report: each file is loaded, its assertions compiled and
// checked one after another, and each result written to standard output as
// indented text with its statistics and counterexamples. The task monitor's
// progress lines fall under each assertion's "Log:" line.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "assertions/assertion.h"
#include "counterexample_printing.h"
#include "errors/compiler_error.h"
#include "program.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "runtime/byte_quantity.h"
#include "runtime/environment_error.h"
#include "runtime/exception.h"
#include "sessions/session_factory.h"

using namespace Corvane;
using ProcessCompiler::SessionPrinter;
using Mode = AssertionResultSerialiser::CounterexampleMode;

namespace {

using PrettyPrinter::new_line;

// The report's printer: standard output, colour as the format says, 80 columns.
std::unique_ptr<SessionPrinter> report_printer(ProcessCompiler::Session const& session, OutputMode format)
{
    // Any format other than colour asks for plain output. The printer refers to the session, which
    // must outlive it.
    return std::make_unique<SessionPrinter>(std::cout, &session, format != colour, false, 80);
}

void print_verdict(SessionPrinter& printer, bool passed)
{
    printer << (passed ? PrettyPrinter::green_colour : PrettyPrinter::red_colour) << (passed ? "Passed" : "Failed")
            << PrettyPrinter::end_colour;
}

void print_statistics(SessionPrinter& printer, BFSProgress const& progress)
{
    // The storage of the current level, the next level, the finished states and the history is
    // merged first, so that the estimate is one figure for the whole search.
    CachingStorageManager::Statistics storage;
    storage.combine(progress.current_level_storage_statistics());
    storage.combine(progress.next_level_storage_statistics());
    storage.combine(progress.done_storage_statistics());
    storage.combine(progress.history_storage_statistics());
    printer << "Visited States: " << progress.visited_states() << new_line;
    printer << "Visited Transitions: " << progress.visited_transitions() << new_line;
    printer << "Visited Plys: " << static_cast<unsigned long>(progress.visited_plys().size()) << new_line;
    // The estimate adds the bytes in the underlying store to the size of the cache: 3,000,000
    // stored and 500,000 cached are formatted as 3,500,000 bytes.
    printer << "Estimated Total Storage: "
            << format_bytes(storage.ultimate_store_statistics().stored_bytes() + storage.cache_size()) << new_line;
}

void print_result(SessionPrinter& printer, std::string const& text, Corvane::Assertion const& assertion, Mode mode)
{
    // Brief mode puts text and verdict on one line. In the other modes check_assertions has
    // already printed the text as a heading, so it is not repeated here.
    if (mode == AssertionResultSerialiser::brief) {
        printer << text << ": ";
        print_verdict(printer, assertion.passed());
        printer << new_line;
        return;
    }
    // This printer is not the one that wrote the heading, so it has to indent for itself to place
    // the result under it.
    printer.indent();
    printer << "Result: ";
    print_verdict(printer, assertion.passed());
    printer << new_line;
    printer.indent();
    std::unique_ptr<Progress> const progress = assertion.progress();
    // The cast is unchecked and relies on the kind; an assertion without such progress prints no
    // statistics.
    if (progress && progress->kind() == 0)
        print_statistics(printer, static_cast<BFSProgress const&>(*progress));
    for (auto const& counterexample : assertion.counterexamples())
        PrettyPrinter::pretty_print_counterexample(printer, *counterexample, mode);
    printer.outdent();
    printer.outdent();
    printer << new_line;
}

// Compiles and checks every assertion; false when cancelled.
bool check_assertions(ProcessCompiler::Session& session, OutputMode format, Mode mode, Cluster::Master* master)
{
    auto const [first, last] = session.assertions();
    for (auto assertion = first; assertion != last; ++assertion) {
        // The text is taken before compiling, as the heading needs it before the result exists.
        std::string const text = (*assertion)->to_string(PrettyPrinter::NullState{}, false);
        // The heading's printer lives only in this block, so it is finished before the flush and
        // before the check begins.
        if (mode != AssertionResultSerialiser::brief) {
            std::unique_ptr<SessionPrinter> const header = report_printer(session, format);
            *header << text << ":" << new_line;
            header->indent();
            *header << "Log:" << new_line;
        }
        // Compiling and checking may take long and write progress of their own, so the heading has
        // to be out first.
        flush_standard_output();
        boost::intrusive_ptr<Corvane::Assertion> const engine_assertion = (*assertion)->compile(nullptr, &canceller);
        // Tested before the engine assertion is used, since a cancelled compilation ends the loop.
        if (canceller.cancelled())
            return false;
        if (master)
            engine_assertion->execute_using_cluster(*master, nullptr, &canceller);
        else
            engine_assertion->execute(nullptr, &canceller);
        // A cancelled check prints no verdict, because its outcome would not be that of a full
        // search. Results of earlier assertions have already been written.
        if (canceller.cancelled())
            return false;
        // The temporary printer is destroyed at the end of this statement, ahead of the flush.
        print_result(*report_printer(session, format), text, *engine_assertion, mode);
        flush_standard_output();
    }
    return true;
}

} // namespace

// Returns true when the file was loaded and, unless only type checking was asked for, each
// assertion was checked. A failed assertion still gives true: the verdict is only printed.
// Cancellation and reported errors give false.
bool human_readable_handle_file(std::string const& file_name, OutputMode format, Mode mode, bool typecheck,
                                Cluster::Master* master)
{
    // Declared outside the try block so that the handlers can still print with the session.
    FileSession session;
    // A run cancelled before this file (during start-up, say) loads nothing more.
    if (canceller.cancelled())
        return false;
    try {
        auto [loaded, warnings] = ProcessCompiler::SessionFactory::load_file_into_session(file_name);
        // Ownership passes to the session here, so an error thrown by the loading itself finds it
        // without the new file.
        session.reset(loaded.release());
        // Warnings go to standard error and stay out of the report on standard output.
        for (std::string const& warning : warnings)
            std::cerr << warning << std::endl;
        // Loading is all that a type check needs, so no assertion is compiled.
        if (typecheck)
            return true;
        return check_assertions(*session, format, mode, master);
    } catch (ProcessCompiler::CompilerError const& error) {
        // Handlers are tried in order, so the specific errors stand before the general
        // Corvane::Exception, which would otherwise take those derived from it.
        SessionPrinter printer(std::cerr, session.get(), false, false, 80);
        error.pretty_print(printer);
        printer << new_line;
    } catch (EnvironmentError const&) {
        // A disk, a folder or the output that failed ends the run, reported once by main.
        throw;
    } catch (Corvane::Exception const& error) {
        SessionPrinter printer(std::cerr, session.get(), false, false, 80);
        printer << error.what() << new_line;
    }
    // Reached only after one of the handlers has printed an error.
    return false;
}
