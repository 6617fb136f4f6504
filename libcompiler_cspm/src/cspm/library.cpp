/*
 * Decides how many workers, how much stack and what heap hint the evaluator gets, and passes them
 * to the bridge. The options and the session generator are set up by namespace-scope initialisers,
 * so they exist before library_init() runs. That function has evaluator_configuration() combine
 * the thread count, the address-space limit, the heap option and the command line, then hands over
 * the result; library_exit() shuts the evaluator down.
 */
#include "cspm/library.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <boost/format.hpp>
#include <boost/program_options.hpp>

#include "cspm/csp_session.h"
#include "cspm/flat_interface.h"
#include "runtime/address_space.h"
#include "runtime/byte_quantity.h"
#include "sessions/session_factory.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

char const* const heap_size_description = "Suggested heap size for the evaluator.";

// The command-line form of an option name: "." and "_" become "-".
std::string switch_name(std::string name)
{
    // For example, "cspm.evaluator_heap_size" becomes "cspm-evaluator-heap-size".
    std::replace(name.begin(), name.end(), '.', '-');
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::uint64_t heap_size_from_command_line(int argc, char** argv)
{
    namespace po = boost::program_options;
    std::string name = switch_name(evaluator_heap_size_option.name());
    po::options_description evaluator_options("Evaluator Options");
    evaluator_options.add_options()(name.c_str(), po::value<std::string>(), heap_size_description);
    po::variables_map variables;
    // Without allow_unregistered() the parser would throw on switches that belong to other parts
    // of the program. An absent switch gives 0, the value that stands for no suggestion.
    po::store(po::command_line_parser(argc, argv).options(evaluator_options).allow_unregistered().run(), variables);
    if (!variables.count(name))
        return 0;
    return parse_bytes_quantity(variables[name].as<std::string>());
}

} // namespace

std::string validate_evaluator_heap_size(std::string const& text)
{
    if (text.empty())
        return "";
    std::optional<std::uint64_t> const bytes = parse_whole_bytes_quantity(text);
    if (!bytes)
        return could_not_parse_message;
    // The bound is inclusive: 4096 bytes pass, 4095 get the message below.
    if (*bytes >= minimum_evaluator_heap_size)
        return "";
    return (boost::format("Too little memory specified for the evaluator. The minimum is %1% bytes.") %
            minimum_evaluator_heap_size)
        .str();
}

Option<std::string> const evaluator_heap_size_option = Options::add_option<std::string>(
    "cspm.evaluator_heap_size", "", heap_size_description, {}, &validate_evaluator_heap_size, false, true);

Option<Flag> const record_stack_traces_option = Options::add_option<Flag>(
    "cspm.evaluator.record_stack_traces", Flag::off, "Allows the evaluator to emit stack traces when errors are found.",
    {Flag::off, Flag::on}, {}, true, false);

namespace {

// Registers the maker of CSPM sessions for ".csp" files when the library loads; the factory keeps it
// until the process ends.
bool register_session_generator()
{
    static auto const* const generator = new SessionFactory::SimpleGenerator<CSPSession>();
    SessionFactory::register_generator(CSPSession::extension(), *generator);
    return true;
}

// Nothing needs the value; initialising this constant is what runs the registration at load time.
bool const session_generator_registered = register_session_generator();

} // namespace

EvaluatorConfiguration evaluator_configuration(int* argc, char*** argv, unsigned hardware_threads,
                                               std::optional<std::uint64_t> address_space_limit)
{
    EvaluatorConfiguration configuration;
    // hardware_concurrency() may return 0 when the count is unknown, which becomes one worker
    // here; 16 threads become 8.
    configuration.worker_threads = std::clamp(hardware_threads, 1u, 8u);
    configuration.evaluation_stack_size = std::uint64_t(100) * 1000 * 1000;
    if (address_space_limit) {
        // The workers' stacks together take at most a quarter of the limit.
        std::uint64_t const stacks = *address_space_limit / 4;
        // A limit of 256 MiB leaves 64 MiB for stacks, so at most 64 / 16 = 4 workers. Below 64
        // MiB the division gives 0 and the clamp keeps one worker; a large limit never raises the
        // count above the one chosen before.
        configuration.worker_threads = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(stacks / least_fitted_evaluation_stack_size, 1, configuration.worker_threads));
        // Must follow the worker count, which it uses: the factor 4 * workers is the quarter split
        // among the workers. With 1 GiB and 8 workers a share is 1 GiB / 32 = 32 MiB.
        configuration.evaluation_stack_size =
            fit_to_limit(address_space_limit, configuration.evaluation_stack_size, 4 * configuration.worker_threads,
                         least_fitted_evaluation_stack_size);
    }
    if (argc && argv) {
        configuration.heap_size = parse_bytes_quantity(evaluator_heap_size_option.value());
        // The option wins; a zero from it counts as unset, and only then is the command line
        // parsed.
        if (configuration.heap_size == 0)
            configuration.heap_size = heap_size_from_command_line(*argc, *argv);
    }
    return configuration;
}

void library_init(int* argc, char*** argv)
{
    EvaluatorConfiguration configuration =
        evaluator_configuration(argc, argv, std::thread::hardware_concurrency(), address_space_limit());
    cspm_configure_evaluator(configuration.worker_threads, configuration.evaluation_stack_size,
                             configuration.heap_size);
}

void library_exit()
{
    cspm_shut_down_evaluator();
}

} // namespace Corvane::ProcessCompiler::CSP
