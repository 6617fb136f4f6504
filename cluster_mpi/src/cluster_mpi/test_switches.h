#pragma once

// Switches for tests, read from the environment once when the plug-in starts.
// The plug-in that programs load knows only the first; a test build of the
// plug-in (cluster_mpi/CMakeLists.txt), which the cluster's tests load, also
// knows the two others, which damage what a run does:
//
//   CORVANE_CLUSTER_TRACE       any value but "" and "0": each rank writes to
//                               standard error "rank R pid P" and then one line
//                               per collective and message it takes part in, and
//                               the fields of each check record it writes or reads.
//   CORVANE_CLUSTER_TEST_NODE   overrides of the fields of this node's
//                               description: items separated by ";", each an
//                               optional "R:" (only rank R) and then
//                               "field=value" pairs separated by ","; the fields
//                               are build (the build identifier), workers,
//                               speed (after the ranks of a host share theirs),
//                               measured (the speed that the rank measured,
//                               before they share it) and host (a number below
//                               65536: the ranks of one number make up a host
//                               in place of those that MPI groups, a rank
//                               without one a host of its own). Later items
//                               win: "speed=100;1:speed=50".
//   CORVANE_CLUSTER_TEST_FAULT  one fault: "damage-record" (the check record
//                               that rank 1 receives is cut short),
//                               "throw-in-handler" (rank 1's check handler
//                               throws), "stall-handler" (rank 1's check handler
//                               never returns), "damage-node-block" (every
//                               node block that rank 0 sends states a wrong
//                               uncompressed length), "throw-in-worker" (a
//                               worker of rank 1 throws when it first expands
//                               a ply), "stray-message" (rank 0 sends rank 1 a
//                               parent reply that it never asked for while rank
//                               1 serves reconstruction requests),
//                               "damage-owned-keys" (the keys that rank 1 sends
//                               back for a path are cut short) or "damage-key"
//                               (the keys that rank 0 asks the tag of are cut
//                               short).
//
// Users never set them; nothing else in the plug-in reads the environment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cluster/node_information.h"

namespace Corvane::Cluster::MPI {

class TestSwitches {
public:
    enum class Fault {
        none,
        damage_record,
        throw_in_handler,
        stall_handler,
        damage_node_block,
        throw_in_worker,
        stray_message,
        damage_owned_keys,
        damage_key,
    };

    // One item of the node overrides.
    struct NodeOverride {
        std::optional<int> rank; // every rank when absent
        std::optional<std::string> build_identifier;
        std::optional<std::uint32_t> workers;
        std::optional<std::uint32_t> speed;
        std::optional<std::uint32_t> measured;
        std::optional<std::uint16_t> host;
    };

    static constexpr char trace_variable[] = "CORVANE_CLUSTER_TRACE";

    // Reads the texts of the three variables (null when unset); a text that
    // cannot be read raises Corvane::Exception naming the variable. Only in
    // the test build.
    static TestSwitches parse(char const* trace, char const* node, char const* fault);
    // The switches that the variables set: in the test build all three, in the
    // plug-in that programs load only tracing.
    static TestSwitches from_environment();
    // Tracing as the text of its variable asks, every other switch off.
    static TestSwitches trace_only(char const* trace);

    bool trace() const { return trace_; }
    Fault fault() const { return fault_; }
    // Whether the fault is the one asked for and this is the rank it strikes:
    // rank 0 for the faults of what rank 0 sends (damage-node-block,
    // stray-message, damage-key), rank 1 for the others.
    bool strikes(Fault fault, int rank) const
    {
        bool const sent_by_rank_0 =
            fault == Fault::damage_node_block || fault == Fault::stray_message || fault == Fault::damage_key;
        return fault_ == fault && rank == (sent_by_rank_0 ? 0 : 1);
    }
    // The node's description with the overrides for the rank applied.
    NodeInformation adjusted(NodeInformation const& node, int rank) const;
    // The speed that the rank measured, as the overrides for it set it.
    std::uint32_t measured_speed(std::uint32_t measured, int rank) const;
    // Whether an override names hosts, and then the colour of the rank's host
    // for MPI_Comm_split: its number, or a colour above every number for a
    // rank of its own.
    bool names_hosts() const;
    int host_colour(int rank) const;

private:
    bool trace_ = false;
    std::vector<NodeOverride> node_overrides_;
    Fault fault_ = Fault::none;
};

// The switches of this process: all off until the plug-in's start-up sets them.
// Set on the main thread before any other thread of the plug-in runs; read-only after.
TestSwitches const& test_switches();
void set_test_switches(TestSwitches const& switches);

// Writes the line and a line feed to standard error in one write when tracing is on.
void trace(std::string const& line);

} // namespace Corvane::Cluster::MPI
