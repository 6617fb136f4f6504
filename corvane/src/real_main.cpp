// The body of a checking run: the command line, the checks of its option
// combinations in their fixed order, the shared task monitor, the cluster
// master, and the loop over the input files.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <boost/program_options.hpp>

#include "cluster/master.h"
#include "errors/compiler_error.h"
#include "program.h"
#include "remote_runner.h"
#include "runtime/build_identifier.h"
#include "runtime/console_task_monitor.h"
#include "runtime/environment_error.h"
#include "runtime/exception.h"
#include "runtime/options.h"
#include "runtime/task_monitor.h"
#include "runtime/temporary_file.h"
#include "sessions/input_file_archive.h"
#include "sessions/session_factory.h"

namespace po = boost::program_options;

using Corvane::AssertionResultSerialiser;
using Corvane::OutputMode;

namespace {

bool standard_output_is_a_pipe()
{
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode);
}

char const* const format_help = "The format. This should be either:\n"
                                "  colour for human-readable colour output.\n"
                                "  plain for human-readable non-colour output.\n"
                                "  json for machine-readable JSON output.\n"
                                "  framed_json for machine-readable JSON output,\n"
                                "    with one JSON object per assertion.\n"
                                "  xml for machine-readable XML output.\n"
                                "  yaml for machine-readable YAML output.\n"
                                "Format specifications for the machine-readable formats can be found in the manual.";

po::options_description general_options()
{
    po::options_description options("General Options");
    options.add_options()("archive", po::value<std::string>(), "Creates an archive of the input files.")(
        "brief,b", "Only outputs the result of each assertion and does not include the counterexample.")(
        "divide,d", "Divide counterexamples.")("format,f",
                                               po::value<OutputMode>()->default_value(Corvane::colour, "colour"),
                                               format_help)("help,h", "Print this help message.")(
        "remote", po::value<std::string>(), "Runs corvane on a remote server via ssh.")(
        "remote-path", po::value<std::string>()->default_value("corvane"), "The path to corvane on the remote server.")(
        "reveal-taus", "Unhides taus in the top-level counterexamples.")("quiet,q", "Supresses output logging.")(
        "typecheck,t", "Typechecks the file and then exits without checking refinements.")(
        "version,v", "Prints the version of Orvel being used.");
    return options;
}

po::options_description hidden_options()
{
    po::options_description options("Hidden Options");
    options.add_options()("input-file", po::value<std::vector<std::string>>(),
                          "input file")("monitor-stdout", "Causes stdout to be monitored for closure");
    return options;
}

int refuse(char const* message)
{
    std::cerr << message << std::endl;
    return 1;
}

AssertionResultSerialiser::CounterexampleMode counterexample_mode(po::variables_map const& variables)
{
    if (variables.count("brief"))
        return AssertionResultSerialiser::brief;
    if (variables.count("reveal-taus"))
        return AssertionResultSerialiser::reveal_taus;
    if (variables.count("divide"))
        return AssertionResultSerialiser::divide;
    return AssertionResultSerialiser::standard;
}

void install_task_monitor(bool quiet, OutputMode format)
{
    using Corvane::TaskMonitor;
    if (quiet)
        TaskMonitor::set_shared_task_monitor(new Corvane::SilentTaskMonitor());
    else if (Corvane::is_human_readable(format))
        TaskMonitor::set_shared_task_monitor(new Corvane::ConsoleTaskMonitor(8, std::cout));
    else
        TaskMonitor::set_shared_task_monitor(new Corvane::ConsoleTaskMonitor(0, std::cerr));
}

// The master of a cluster run, initialised; null (with the reason written) when there is none.
Corvane::Cluster::Master* initialised_master()
{
    Corvane::Cluster::Master* const master = Corvane::Cluster::Master::instance();
    if (master == nullptr) {
        std::cerr << "No cluster handler is installed" << std::endl;
        return nullptr;
    }
    std::string reason;
    if (!master->initialize(reason)) {
        std::cerr << reason;
        return nullptr;
    }
    return master;
}

// The options of this run as the remote program is given them: each option
// given here, but the remote run's own, as "--name" or "--name=value" and a
// space. Values are quoted for the remote login shell, which reads the line.
std::string forwarded_options(po::options_description const& description, po::variables_map const& variables)
{
    std::string text;
    for (auto const& option : description.options()) {
        std::string const& name = option->long_name();
        if (name == "remote" || name == "input-file" || name == "remote-path")
            continue;
        auto const value = variables.find(name);
        if (value == variables.end() || value->second.defaulted() || value->second.empty())
            continue;
        std::string value_text;
        if (name == "format") {
            std::ostringstream mode;
            mode << value->second.as<OutputMode>();
            value_text = mode.str();
        } else if (auto const* stored = boost::any_cast<std::string>(&value->second.value())) {
            value_text = *stored;
        }
        text += "--" + name;
        if (!value_text.empty())
            text += "=" + Corvane::shell_quote(value_text);
        text += " ";
    }
    return text;
}

// A copy of standard input, for the input name "-". A copy that cannot be made ends the run, and so does
// a cancellation before or while standard input is read (a signal ends the read as if the input had
// ended there: what was read is not checked); a machine-readable report first records either as the
// error of the file's document.
std::unique_ptr<Corvane::TemporaryFile> copy_of_standard_input(bool archive, OutputMode format,
                                                               AssertionResultSerialiser::CounterexampleMode mode)
{
    bool const document = !archive && !Corvane::is_human_readable(format);
    try {
        if (!canceller.cancelled()) {
            // An interrupt while standard input waits for a terminal ends the copy.
            Corvane::SignalsLetThrough const interruptible;
            // A signal that came just before they were let through has cancelled the run by now,
            // or is about to: a read begun after it would wait for a terminal's next line.
            if (!canceller.cancelled()) {
                std::unique_ptr<Corvane::TemporaryFile> copy =
                    Corvane::TemporaryFile::write_stream_to_temporary_file(std::cin);
                if (!interruptible.interrupted())
                    return copy;
            }
        }
    } catch (Corvane::EnvironmentError const& error) {
        if (document)
            machine_readable_file_failure("-", format, mode, error.what());
        throw;
    }
    if (document)
        machine_readable_file_failure("-", format, mode, AssertionResultSerialiser::cancelled_text);
    throw Corvane::CancelledException();
}

int remote_handle_file(po::options_description const& description, po::variables_map const& variables)
{
    std::string const options = forwarded_options(description, variables);
    std::string name = variables["input-file"].as<std::vector<std::string>>().front();
    std::unique_ptr<Corvane::TemporaryFile> copy;
    if (name == "-") {
        copy = copy_of_standard_input(false, variables["format"].as<OutputMode>(), counterexample_mode(variables));
        if (copy)
            name = copy->file_name();
    }
    return Corvane::run_corvane_remotely(variables["remote"].as<std::string>(), name, options,
                                         variables["remote-path"].as<std::string>(), &canceller);
}

bool handle_files(po::variables_map const& variables, OutputMode format,
                  AssertionResultSerialiser::CounterexampleMode mode, Corvane::Cluster::Master* master)
{
    bool success = true;
    for (std::string const& input : variables["input-file"].as<std::vector<std::string>>()) {
        std::unique_ptr<Corvane::TemporaryFile> copy;
        std::string name = input;
        if (input == "-") {
            copy = copy_of_standard_input(variables.count("archive") > 0, format, mode);
            if (copy)
                name = copy->file_name();
        }
        if (variables.count("archive")) {
            if (!create_archive(name, variables["archive"].as<std::string>()))
                success = false;
        } else if (!handle_file(name, format, mode, variables.count("typecheck") > 0, master))
            success = false;
    }
    return success;
}

} // namespace

int real_main(int argc, char** argv, bool is_cluster_master)
{
    po::options_description visible;
    visible.add(general_options()).add(Corvane::Options::setup_command_line_options());
    po::options_description all;
    all.add(visible).add(hidden_options());
    po::positional_options_description positional;
    positional.add("input-file", -1);
    po::variables_map variables;
    po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(), variables);
    po::notify(variables);

    if (variables.count("help")) {
        std::cout << visible << std::endl;
        flush_standard_output();
        return 0;
    }
    if (variables.count("version")) {
        std::cout << Corvane::version_text() << std::endl;
        flush_standard_output();
        return 0;
    }
    if (!variables.count("input-file"))
        return refuse("No input files were specified");
    if (variables.count("remote") && variables.count("archive"))
        return refuse("--remote and --archive may not be specified at the same time.");
    if (variables.count("remote") && is_cluster_master)
        return refuse("--remote may not be used in conjunction with a cluster.");
    OutputMode const format = variables["format"].as<OutputMode>();
    // A pipe's reader that goes away ends the run at once, also in the middle of a long check that writes
    // nothing (other kinds of output cannot be watched so: a file or a terminal is always ready).
    if ((variables.count("monitor-stdout") || standard_output_is_a_pipe()) && signal_handler)
        signal_handler->monitor_stdout();
    if (variables.count("remote"))
        return remote_handle_file(all, variables);
    std::string const option_error = Corvane::Options::process_command_line_options(variables);
    if (!option_error.empty())
        return refuse(option_error.c_str());
    if (variables.count("brief") + variables.count("divide") + variables.count("reveal-taus") > 1)
        return refuse("Only one of --brief, --divide, and --reveal-taus may be specified.");
    AssertionResultSerialiser::CounterexampleMode const mode = counterexample_mode(variables);
    install_task_monitor(variables.count("quiet") > 0, format);

    Corvane::Cluster::Master* master = nullptr;
    if (is_cluster_master && (master = initialised_master()) == nullptr)
        return 1;
    bool const success = handle_files(variables, format, mode, master);
    if (master)
        master->shutdown();
    flush_standard_output();
    return success ? 0 : 1;
}

void flush_standard_output()
{
    std::cout.flush();
    if (std::cout)
        return;
    if (canceller.cancelled())
        throw Corvane::CancelledException();
    // The C library gives up the buffer of a write that failed, and its error with it: the cause is that
    // of a second write, which fails the same way (the output is lost already).
    std::cout.clear();
    errno = 0;
    std::cout << '\n';
    std::cout.flush();
    int const error = errno;
    throw Corvane::EnvironmentError("Could not write to standard output: " +
                                    (error == 0 ? std::string("the output failed") : Corvane::system_error_text(error)) +
                                    ".");
}

void SessionDisposal::operator()(Corvane::ProcessCompiler::Session* session) const
{
    if (!canceller.process_ending())
        delete session;
}

bool handle_file(std::string const& file_name, OutputMode format, AssertionResultSerialiser::CounterexampleMode mode,
                 bool typecheck, Corvane::Cluster::Master* master)
{
    if (Corvane::is_human_readable(format))
        return human_readable_handle_file(file_name, format, mode, typecheck, master);
    return machine_readable_handle_file(file_name, format, mode, typecheck, master);
}

bool create_archive(std::string const& file_name, std::string const& archive_path)
{
    using namespace Corvane::ProcessCompiler;
    std::unique_ptr<Session> session;
    try {
        std::vector<std::string> warnings;
        std::tie(session, warnings) = SessionFactory::load_file_into_session(file_name);
        for (std::string const& warning : warnings)
            std::cerr << warning << std::endl;
        InputFileArchive::save(archive_path, *session);
    } catch (CompilerError const& error) {
        SessionPrinter printer(std::cerr, session.get(), false, false, 80);
        error.pretty_print(printer);
        printer << Corvane::PrettyPrinter::new_line;
        return false;
    } catch (Corvane::Exception const& error) {
        std::cerr << error.what() << std::endl;
        return false;
    }
    std::cout << "Saved " << file_name << " (and all depdendent files) to " << archive_path << std::endl;
    return true;
}
