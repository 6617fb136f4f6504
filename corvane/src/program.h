#pragma once

// The parts of corvane that main, the checking loop and the reports share: the
// program's one canceller and signal handler, and the entry points of a
// checking run.

#include <memory>
#include <string>

#include "output_mode.h"
#include "runtime/cancellation.h"
#include "signal_handler.h"

namespace Corvane::Cluster {
class Master;
}
namespace Corvane::ProcessCompiler {
class Session;
}

// Every compile, check and the cluster slave loop polls it; the signal
// machinery cancels it; nothing resets it.
extern Corvane::Canceller canceller;
// Filled by main after start-up, emptied before shut-down.
extern std::unique_ptr<Corvane::SignalHandler> signal_handler;

// Frees a file's session, except after a cancellation: the run then ends within
// moments, and a session that named millions of processes would take seconds
// to free entry by entry, so the process's end releases it at once.
struct SessionDisposal {
    void operator()(Corvane::ProcessCompiler::Session* session) const;
};
using FileSession = std::unique_ptr<Corvane::ProcessCompiler::Session, SessionDisposal>;

// A checking run: options, their checks and the loop over the input files.
// Returns the exit status; option errors leave as the option parser's exceptions.
int real_main(int argc, char** argv, bool is_cluster_master);

// Checks one file and reports in the format; false when the file failed to
// load or compile or was cancelled.
bool handle_file(std::string const& file_name, Corvane::OutputMode format,
                 Corvane::AssertionResultSerialiser::CounterexampleMode mode, bool typecheck,
                 Corvane::Cluster::Master* master);
bool human_readable_handle_file(std::string const& file_name, Corvane::OutputMode format,
                                Corvane::AssertionResultSerialiser::CounterexampleMode mode, bool typecheck,
                                Corvane::Cluster::Master* master);
bool machine_readable_handle_file(std::string const& file_name, Corvane::OutputMode format,
                                  Corvane::AssertionResultSerialiser::CounterexampleMode mode, bool typecheck,
                                  Corvane::Cluster::Master* master);
// Writes the input-file archive of the file and everything it reads.
bool create_archive(std::string const& file_name, std::string const& archive_path);
// The document of a file that could not even be read (its copy from standard input could not be
// made): only the file's error.
void machine_readable_file_failure(std::string const& file_name, Corvane::OutputMode format,
                                   Corvane::AssertionResultSerialiser::CounterexampleMode mode,
                                   std::string const& error);

// Flushes standard output. When a write to it failed (a full disk, a reader that has gone), the run
// ends: EnvironmentError naming standard output and the system's reason, or CancelledException when
// the run was cancelled already (its reason was given then).
void flush_standard_output();
