// The lazy and the strict road over the same processes: every process an example names or an assertion
// uses is built both ways and the results compared. The process tree the whole-graph construction
// builds and the one lazily expanded processes unfold, explored through their transitions, must give
// strongly bisimilar transition systems; and the machine the compiler makes of the strict tree must be
// equivalent to the explored lazy tree in the failures-divergences model (the engine's refinement both
// ways). The same over random small scripts.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "compiler/semantic_model.h"
#include "cspm/csp_session.h"
#include "example_files.h"
#include "random_script.h"
#include "errors/compiler_error.h"
#include "expressions/process_expression.h"
#include "support/engine_checks.h"
#include "support/transition_system.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

using Testing::example_files;
using Testing::RandomScript;

using Testing::TransitionSystem;

// How many random scripts are compared, and the most states of a lazy tree compared (larger processes
// are left out): the build gives both, small in the usual run, large in the long one.
constexpr std::uint32_t random_scripts = RANDOM_SCRIPTS;
constexpr unsigned int state_limit = STATE_LIMIT;

// The processes each side of every assertion of the script names: for a refinement both sides, for a
// property check the process before ":[". The text after "--" is a comment.
std::vector<std::string> assertion_processes(std::string const& script)
{
    std::vector<std::string> processes;
    std::istringstream in(script);
    auto const trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(" \t"));
        text.erase(text.find_last_not_of(" \t") + 1);
        return text;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("assert ", 0) != 0)
            continue;
        line = line.substr(0, line.find("--")).substr(7);
        if (line.rfind("not ", 0) == 0)
            line = line.substr(4);
        if (std::size_t const property = line.find(":["); property != std::string::npos) {
            processes.push_back(trimmed(line.substr(0, property)));
            continue;
        }
        for (char const* model : {"[T=", "[F=", "[FD="}) {
            if (std::size_t const at = line.find(model); at != std::string::npos) {
                processes.push_back(trimmed(line.substr(0, at)));
                processes.push_back(trimmed(line.substr(at + std::string(model).size())));
                break;
            }
        }
    }
    return processes;
}

// One process of a loaded script, built through both roads of the bridge. Each check adds a failure
// that names the process and what differed. A process the compiler cannot explore through its
// transitions (a watchdog's) is compared as far as the trees: both roads must refuse it alike.
class BothRoads {
public:
    BothRoads(CSPSession& session, std::string const& expression) : session_(session), expression_(expression)
    {
        parsed_ = session.parse_process(expression).first;
        auto [context, process] = parsed_->evaluate_to_process_lazily(session, nullptr);
        try {
            lazy_ = Testing::explore_process(*context, process, state_limit);
        } catch (PreFormattedError const& e) {
            unexplorable_ = e.text();
        } catch (std::runtime_error const&) {
            too_large_ = true;
        }
    }

    // Whether the lazy tree has more states than this run compares.
    bool too_large() const { return too_large_; }

    unsigned int states() const { return lazy_.state_count(); }

    // The whole-graph construction's tree against the lazy one, both explored through their transitions:
    // strongly bisimilar. (Not the same states: a lazy process equals only lazy processes, so the lazy
    // tree may unfold a recursion once more before it meets a state again.)
    void compare_trees()
    {
        Compiler compiler(session_, SemanticModel::FD, nullptr, nullptr);
        ProcessPtr const root = parsed_->evaluate_to_process_strictly(compiler);
        TransitionSystem strict;
        std::string refused;
        try {
            strict = Testing::explore_process(compiler, root, 2 * state_limit);
        } catch (PreFormattedError const& e) {
            refused = e.text();
        }
        EXPECT_EQ(refused, unexplorable_) << expression_;
        EXPECT_TRUE(Testing::strongly_bisimilar(strict, lazy_)) << expression_ << "\nstrict tree:\n"
                                                                << strict.text() << "lazy tree:\n"
                                                                << lazy_.text();
    }

    // The compiler's machine of the strict tree against the lazy tree in the failures-divergences model,
    // by the engine's refinement both ways. The compiler may build other states than the process's own
    // transitions give (it leaves out the hidden steps of a sequential composition, it compresses),
    // never other behaviour.
    void compare_machines()
    {
        if (!unexplorable_.empty())
            return;
        MachinePtr const lazy = Testing::machine_of(lazy_);
        MachinePtr const strict = parsed_->evaluate_to_machine(session_, SemanticModel::FD, nullptr);
        EXPECT_TRUE(Testing::refines(SemanticModel::FD, strict, lazy) &&
                    Testing::refines(SemanticModel::FD, lazy, strict))
            << expression_;
    }

private:
    CSPSession& session_;
    std::string expression_;
    std::unique_ptr<ProcessExpression> parsed_;
    TransitionSystem lazy_;
    std::string unexplorable_;
    bool too_large_ = false;
};

std::string contents(std::filesystem::path const& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every process of one script, both roads; the trees first, before any compilation leaves machines
// for names in the session. Returns how many processes were compared (those within the state limit).
std::size_t compare_both_roads(CSPSession& session, std::vector<std::string> const& processes)
{
    std::vector<std::unique_ptr<BothRoads>> roads;
    for (std::string const& process : processes) {
        try {
            roads.push_back(std::make_unique<BothRoads>(session, process));
            if (roads.back()->too_large()) {
                roads.pop_back();
                continue;
            }
            roads.back()->compare_trees();
        } catch (PreFormattedError const& e) {
            ADD_FAILURE() << process << ": " << e.text();
        }
    }
    for (auto const& road : roads)
        road->compare_machines();
    return roads.size();
}

TEST(LazyAndStrict, EveryProcessOfEveryExampleGivesEquivalentMachinesBothWays)
{
    std::size_t compared = 0;
    for (std::filesystem::path const& file : example_files()) {
        SCOPED_TRACE(file.filename().string());
        CSPSession session;
        session.load_file(file.string());
        std::vector<std::string> processes = session.bound_process_names(false);
        for (std::string const& process : assertion_processes(contents(file)))
            if (std::find(processes.begin(), processes.end(), process) == processes.end())
                processes.push_back(process);
        compared += compare_both_roads(session, processes);
    }
    EXPECT_GT(compared, 50u); // most of the examples' processes are within the usual run's limit
}

TEST(LazyAndStrict, RandomScriptsGiveEquivalentMachinesBothWays)
{
    for (std::uint32_t seed = 1; seed <= random_scripts; ++seed) {
        auto const [script, names] = RandomScript(seed, RandomScript::Forms::plain).script();
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + script);
        CSPSession session;
        try {
            session.load_string_as_file("random.csp", script);
        } catch (PreFormattedError const& e) {
            ADD_FAILURE() << e.text();
            continue;
        }
        compare_both_roads(session, names);
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
