/*
 * Holds the one set of switches of the process and applies the node overrides to a rank's values.
 * set_test_switches replaces the shared object, which test_switches and trace read without a lock,
 * so it has to run before other threads start. adjusted, measured_speed and host_colour walk the
 * items in order and skip those for other ranks.
 */
#include "cluster_mpi/test_switches.h"

#include <unistd.h>

#include <string_view>

namespace Corvane::Cluster::MPI {

namespace {

TestSwitches switches_of_process;

} // namespace

TestSwitches TestSwitches::trace_only(char const* trace)
{
    TestSwitches switches;
    switches.trace_ = trace != nullptr && std::string_view(trace) != "" && std::string_view(trace) != "0";
    return switches;
}

NodeInformation TestSwitches::adjusted(NodeInformation const& node, int rank) const
{
    std::string identifier = node.build_identifier();
    std::uint32_t workers = node.worker_count();
    std::uint32_t speed = node.speed();
    for (NodeOverride const& item : node_overrides_) {
        if (item.rank && *item.rank != rank)
            continue;
        // A field that the item leaves out keeps the value reached so far.
        identifier = item.build_identifier.value_or(identifier);
        workers = item.workers.value_or(workers);
        speed = item.speed.value_or(speed);
    }
    return NodeInformation(identifier, node.endianess(), workers, speed);
}

std::uint32_t TestSwitches::measured_speed(std::uint32_t measured, int rank) const
{
    for (NodeOverride const& item : node_overrides_)
        if (!item.rank || *item.rank == rank)
            measured = item.measured.value_or(measured);
    return measured;
}

bool TestSwitches::names_hosts() const
{
    // The items' ranks are ignored here, so processes given the same overrides agree on the
    // answer.
    for (NodeOverride const& item : node_overrides_)
        if (item.host)
            return true;
    return false;
}

int TestSwitches::host_colour(int rank) const
{
    // Host numbers are 16-bit, at most 65535, so this starting colour is unique to the rank: rank
    // 3 gets 65539.
    int colour = 65536 + rank;
    for (NodeOverride const& item : node_overrides_)
        if (item.host && (!item.rank || *item.rank == rank))
            colour = *item.host;
    return colour;
}

TestSwitches const& test_switches()
{
    return switches_of_process;
}

void set_test_switches(TestSwitches const& switches)
{
    switches_of_process = switches;
}

void trace(std::string const& line)
{
    if (!switches_of_process.trace())
        return;
    std::string const whole = line + "\n";
    // A failed or partial write is ignored; tracing does not stop the run.
    ssize_t const written = write(STDERR_FILENO, whole.data(), whole.size());
    (void)written;
}

} // namespace Corvane::Cluster::MPI
