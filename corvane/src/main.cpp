// The entry of corvane: start-up of the engine and the CSPM run-time in a
// fixed order, the cancellation machinery, the process's cluster role, the
// exit status of the role's work, and shut-down in reverse.

#include <clocale>
#include <exception>
#include <iostream>
#include <locale>
#include <memory>
#include <optional>
#include <string>

#include <boost/any.hpp>
#include <boost/program_options/errors.hpp>

#include "cluster/process_role.h"
#include "cspm/library.h"
#include "out_of_memory_report.h"
#include "program.h"
#include "pretty_printer/pretty_printer.h"
#include "runtime/library.h"
#include "sessions/session_factory.h"
#include "signal_handler.h"

Corvane::Canceller canceller;
std::unique_ptr<Corvane::SignalHandler> signal_handler;

namespace {

// The extension of CSPM scripts, whose generator reads every file that no
// other generator claims.
char const* const cspm_extension = ".csp";

void start_up(int& argc, char**& argv)
{
    Corvane::library_post_dynamic_load();
    // A locale the environment names but the system lacks falls back to the classic one.
    std::cout.imbue(Corvane::PrettyPrinter::user_locale());
    std::cerr.imbue(Corvane::PrettyPrinter::user_locale());
    Corvane::library_init(&argc, &argv);
    Corvane::ProcessCompiler::CSP::library_init(&argc, &argv);
    using Corvane::ProcessCompiler::SessionFactory;
    if (SessionFactory::Generator const* cspm = SessionFactory::generator_for_extension(cspm_extension))
        SessionFactory::set_default_generator(*cspm);
    canceller.set_ends_process();
    signal_handler.reset();
    signal_handler = std::make_unique<Corvane::SignalHandler>(&canceller);
    Corvane::signal_socket.store(signal_handler->sending_socket());
    Corvane::setup_kill_handler();
    Corvane::hold_back_signals();
}

void shut_down()
{
    Corvane::signal_socket.store(-1);
    std::unique_ptr<Corvane::SignalHandler> handler = std::move(signal_handler);
    handler.reset();
}

int run_role(int& argc, char**& argv)
{
    switch (Corvane::Cluster::current_process_role()) {
    case 0: return real_main(argc, argv, false);
    case 1: return real_main(argc, argv, true);
    case 2: return Corvane::Cluster::slave_main(argc, argv, &canceller);
    default: return 1;
    }
}

// The first code of the program: it runs before the start-up of any shared library (the dynamic
// loader calls the functions of .preinit_array first), so that a signal during the slow start-up that
// follows is not the default's end of the process, without status or document, but a cancellation.
void handle_signals_first(int, char**, char**)
{
    Corvane::handle_signals_from_process_start();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const preinit_signal_handling)(int, char**, char**) =
    &handle_signals_first;

} // namespace

int main(int argc, char** argv)
{
    try {
        start_up(argc, argv);
    } catch (std::exception const& error) {
        // Not even the threads of start-up could be had.
        std::optional<std::string> const report = out_of_memory_report(error);
        std::cerr << (report ? *report : error.what()) << std::endl;
        return 1;
    }
    int status = 1;
    try {
        status = run_role(argc, argv);
    } catch (Corvane::CancelledException const&) {
        status = 1;
    } catch (boost::program_options::error const& error) {
        std::cerr << error.what() << std::endl;
        status = 1;
    } catch (boost::bad_any_cast const& error) {
        std::cerr << error.what() << std::endl;
        status = 1;
    } catch (std::exception const& error) {
        // Anything else still ends the run in order; running out of memory
        // with the limit reached and how to lower memory use.
        std::optional<std::string> const report = out_of_memory_report(error);
        std::cerr << (report ? *report : error.what()) << std::endl;
        status = 1;
    }
    shut_down();
    Corvane::ProcessCompiler::CSP::library_exit();
    Corvane::library_exit();
    return status;
}
