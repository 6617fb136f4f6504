#pragma once
// Start-up and shut-down of the CSPM session library: the evaluator's two options (registered when the
// library loads), the evaluator's configuration computed at start-up from the options, the command line
// and the machine, and its hand-over to the evaluator bridge; and the ".csp" session generator,
// registered with the session factory when the library loads.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::ProcessCompiler::CSP {

extern Option<std::string> const evaluator_heap_size_option;
extern Option<Flag> const record_stack_traces_option;

// The smallest heap the evaluator may be given, in bytes.
inline constexpr std::uint64_t minimum_evaluator_heap_size = 4096;
// Empty when `text` is an acceptable heap size ("" means none), else the message.
std::string validate_evaluator_heap_size(std::string const& text);

// What the evaluator runs with. The heap size is a hint: the evaluator does not cap itself by it.
struct EvaluatorConfiguration {
    std::uint32_t worker_threads = 1;
    std::uint64_t evaluation_stack_size = 0;
    std::uint64_t heap_size = 0; // 0: none suggested
    bool install_signal_handlers = false;
};

// The smallest evaluation stack that an address-space limit shrinks the stacks to.
inline constexpr std::uint64_t least_fitted_evaluation_stack_size = std::uint64_t(16) << 20;

// The configuration for a machine with `hardware_threads` threads: at most 8 workers, 100 MB stacks,
// the heap size of the option or, when that is unset and a command line is given, of
// --cspm-evaluator-heap-size (other arguments pass through untouched). Under an address-space limit the
// workers' stacks together fit in a quarter of it: smaller stacks (16 MiB at least), and fewer workers
// when even those do not fit. Errors of the command line other than unknown arguments pass out as the
// parser's exception.
EvaluatorConfiguration evaluator_configuration(int* argc, char*** argv, unsigned hardware_threads,
                                               std::optional<std::uint64_t> address_space_limit = std::nullopt);

// Once per process, after the engine's start-up: hands the configuration to the evaluator bridge.
// `argc` and `argv` may be null (then no command line is read).
void library_init(int* argc, char*** argv);
// Once, at shut-down: stops what the bridge and the front end keep running, then returns.
void library_exit();

} // namespace Corvane::ProcessCompiler::CSP
