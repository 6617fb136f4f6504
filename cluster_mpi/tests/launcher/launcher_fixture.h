#pragma once

// Jobs under the MPI launcher for the plug-in's tests: a program run as N
// processes of mpiexec.mpich under "timeout -k 10 100", each rank's standard
// error in a file of its own, and helpers to read the trace lines.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_runner.h"

namespace Corvane::Testing {

using Environment = std::map<std::string, std::optional<std::string>>;

inline std::string const corvane = CORVANE_PROGRAM;
inline std::string const probe = CLUSTER_PROBE;
inline std::string const t_script = fixture("t.csp");
inline std::string const no_assertions_script = fixture("none.csp");
// Every rank writes its trace.
inline Environment const traced{{"CORVANE_CLUSTER_TRACE", "1"}};

// A job takes a few seconds, some more on two cores under a load of four a core. The time-out that
// ends a job (within the program runner's deadline of two minutes), and the time within which a job
// whose rank failed, or was killed or interrupted, must have ended, only tell a hang (or a job that
// waits for the time-out) from a loaded machine.
inline std::string const job_time_out = "100";
inline constexpr std::chrono::seconds job_ends_within{60};

struct JobResult {
    ProgramResult launcher; // the launcher's status, its standard output and error
    std::vector<std::string> rank_errors; // each rank's standard error, by rank
    std::chrono::duration<double> elapsed{};
};

// A new empty folder under the temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    std::filesystem::path const& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole contents of a file; empty when there is none.
std::string contents_of(std::filesystem::path const& file);

// Whether python3 reads the text as one JSON document.
bool document_parses(std::string const& document);

// The arguments of timeout that start mpiexec.mpich with the launcher options
// and then the command.
std::vector<std::string> job_arguments(int ranks, std::vector<std::string> const& launcher_options,
                                       std::vector<std::string> const& command);

// Runs the command as a job of `ranks` processes, with the environment set for
// every rank, and waits for its end.
JobResult run_job(int ranks, std::vector<std::string> const& command, Environment const& environment = {},
                  std::vector<std::string> const& launcher_options = {});

// Runs the command directly (under timeout, without a launcher).
ProgramResult run_alone(std::vector<std::string> const& command, Environment const& environment = {});

// The lines of the text that begin with one of the prefixes, in order.
std::vector<std::string> lines_starting_with(std::string const& text, std::vector<std::string> const& prefixes);

// The "results" member of corvane's JSON document.
std::string results_of(std::string const& document);

// Starts the command as a job of two processes, waits until the launcher's
// standard error shows the line (the environment turns tracing on, so that
// the ranks write their pids), kills rank 1 with SIGKILL and expects the whole
// job to end within job_ends_within with a failure, not by the timeout.
void expect_killing_rank_1_ends_the_job(std::vector<std::string> const& command, Environment const& environment,
                                        std::string const& line);

} // namespace Corvane::Testing
