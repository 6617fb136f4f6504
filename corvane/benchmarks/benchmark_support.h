#pragma once

// What the programs that time corvane's road from script to verdict share:
// the libraries started as the command line starts them, their common
// arguments (a script, a worker count, the assertions chosen), the handling
// of errors, and the text and figures of their JSON lines.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

// Phases are marked for callgrind's instruction counts where valgrind's header is installed;
// elsewhere the marks do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include "cspm/library.h"
#include "errors/compiler_error.h"
#include "runtime/library.h"
#include "runtime/options.h"
#include "sessions/session_factory.h"

namespace Corvane::Benchmarks {

// The libraries started, with CSPM the language of scripts.
inline void start_libraries(int* argc, char*** argv)
{
    library_post_dynamic_load();
    library_init(argc, argv);
    ProcessCompiler::CSP::library_init(argc, argv);
    using ProcessCompiler::SessionFactory;
    if (SessionFactory::Generator const* cspm = SessionFactory::generator_for_extension(".csp"))
        SessionFactory::set_default_generator(*cspm);
}

// SCRIPT [--workers N] [--assertion K]... and, where the program takes it, --check.
struct Arguments {
    std::string script;
    std::string workers = "1";
    // The indices of the assertions to run; none means all.
    std::vector<long> chosen;
    bool check = false;

    // The arguments, or none (after a message on standard error) when they
    // are wrong or the worker count is refused; the worker count is set.
    static std::optional<Arguments> read(int argc, char** argv, char const* usage, bool takes_check)
    {
        Arguments arguments;
        bool wrong = false;
        for (int i = 1; i < argc && !wrong; ++i) {
            if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
                arguments.workers = argv[++i];
            else if (std::strcmp(argv[i], "--assertion") == 0 && i + 1 < argc)
                arguments.chosen.push_back(std::strtol(argv[++i], nullptr, 10));
            else if (takes_check && std::strcmp(argv[i], "--check") == 0)
                arguments.check = true;
            else if (arguments.script.empty())
                arguments.script = argv[i];
            else
                wrong = true;
        }
        if (wrong || arguments.script.empty()) {
            std::cerr << usage << std::endl;
            return std::nullopt;
        }
        if (std::string const refusal = Options::set_value("refinement.bfs.workers", arguments.workers);
            !refusal.empty()) {
            std::cerr << "--workers: " << refusal << std::endl;
            return std::nullopt;
        }
        return arguments;
    }

    bool runs(long index) const
    {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), index) != chosen.end();
    }
};

// Runs the work on the script, then stops the libraries; the exit status:
// 1 after an error (written to standard error), else 0.
inline int run_then_stop_libraries(std::string const& script, std::function<void()> const& work)
{
    int status = 0;
    try {
        work();
    } catch (ProcessCompiler::CompilerError const& error) {
        ProcessCompiler::SessionPrinter printer(std::cerr, nullptr, false, false, 80);
        error.pretty_print(printer);
        printer << PrettyPrinter::new_line;
        status = 1;
    } catch (std::exception const& error) {
        std::cerr << script << ": " << error.what() << std::endl;
        status = 1;
    }
    ProcessCompiler::CSP::library_exit();
    library_exit();
    return status;
}

// The text as a JSON string, control characters made spaces.
inline std::string json_text(std::string const& text)
{
    std::string quoted = "\"";
    for (char const c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            quoted += ' ';
        else
            quoted += c;
    }
    return quoted + "\"";
}

// The process's peak resident memory so far.
inline long peak_resident_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace Corvane::Benchmarks
