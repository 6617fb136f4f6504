// A program for the plug-in's tests under mpiexec.mpich. It starts the engine
// (which loads the plug-in and starts MPI), runs on every rank the scenario
// that its first argument names, writes what it finds to standard output, and
// stops the engine. Slaves end each scenario in the slave loop, so that rank
// 0's master releases them as in a real run.
//
//   transport CHUNK  values of lengths around the chunk size cross intact,
//                    broadcast and from rank 0 to rank 1
//   records DIR      rank 0 calls the checker entries 5 to 7 inside the
//                    master's actions and runs the explorers they return
//                    (its handlers check nothing and explore only the root);
//                    the records are seen in the trace. Disk caches go to
//                    folders of DIR.
//   homogeneity      every rank sets up a node configuration, rank 1 with
//                    "refinement.cluster.homogeneous" on
//   speeds           every rank sets up a node configuration and says each
//                    node's speed for the work, then each one's measured speed
//   master           an empty action, then two shut-downs

#include <mpi.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/machine_not_supported_exception.h"
#include "cluster/master.h"
#include "cluster/process_role.h"
#include "cluster_mpi/configuration.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/world.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "refinement/cluster_checkers.h"
#include "runtime/library.h"
#include "runtime/options.h"

namespace {

using namespace Corvane;
using namespace Corvane::Cluster::MPI;

// One line, written at once so that lines of different ranks do not mix.
void say(std::string const& line)
{
    std::cout << line + "\n" << std::flush;
}

std::string pattern(std::uint64_t length)
{
    std::string bytes(length, '\0');
    for (std::uint64_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 31 + length) % 251);
    return bytes;
}

int transport(std::uint64_t chunk)
{
    set_chunk_bytes(chunk);
    int const rank = world_rank();
    int failures = 0;
    auto report = [&](bool intact, std::string const& what) {
        failures += intact ? 0 : 1;
        say("rank " + std::to_string(rank) + " " + what + (intact ? " intact" : " damaged"));
    };
    for (std::uint64_t length : {std::uint64_t{0}, std::uint64_t{1}, chunk - 1, chunk, chunk + 1, 3 * chunk + 5}) {
        std::string bytes = rank == 0 ? pattern(length) : std::string("left over");
        broadcast_bytes(bytes, 0, "test bytes");
        report(bytes == pattern(length), "broadcast " + std::to_string(length));
        if (rank == 0)
            send_bytes(pattern(length), 1, 5, "test bytes");
        if (rank == 1) {
            ReceivedBytes const received = receive_bytes(MPI_ANY_SOURCE, MPI_ANY_TAG, "test bytes");
            report(received.bytes == pattern(length) && received.source == 0 && received.tag == 5,
                   "received " + std::to_string(length));
        }
    }
    return failures == 0 ? 0 : 1;
}

// Handlers that check nothing and put no successor.
class NoHandlers : public MachinePairExplorer::NodePairHandlerFactory,
                   public MachineExplorer::NodeHandlerFactory,
                   public Counterexample::Handler {
    struct PairHandler : MachinePairExplorer::NodePairHandler {
        void handle_node_pair(MachinePairExplorer::NodePairSink&, NodePair const&) override {}
    };
    struct Handler : MachineExplorer::NodeHandler {
        void handle_node(MachineExplorer::NodeSink&, Node const&) override {}
    };

public:
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(MachinePairExplorer&) override
    {
        return std::make_unique<PairHandler>();
    }
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer&) override
    {
        return std::make_unique<Handler>();
    }
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>&) override {}
};

void explore(std::unique_ptr<MachinePairExplorer> explorer, Machine const& machine)
{
    explorer->initialise(*machine.root_node(), *machine.root_node());
    explorer->run(nullptr, nullptr);
}

void explore(std::unique_ptr<MachineExplorer> explorer, Machine const& machine)
{
    explorer->initialise(*machine.root_node());
    explorer->run(nullptr, nullptr);
}

// A machine class that has no archive key, so it cannot be sent.
class UnkeyedMachine : public MutableEnumeratedMachine {};

MachinePtr machine(bool keyed)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(
        keyed ? new MutableEnumeratedMachine({{0, 2, 1}, {1, 3, 0}}) : new UnkeyedMachine());
    machine->finalise();
    return machine;
}

// Runs one action on the master and says how it ended.
void act(Cluster::Master& master, unsigned int tag, std::function<void(Cluster::Configuration const&)> const& action)
{
    try {
        master.perform_action(tag, action);
        say("tag " + std::to_string(tag) + ": returned");
    } catch (Exception const& error) {
        say("tag " + std::to_string(tag) + ": " + error.what());
    }
}

int records(std::string const& folder)
{
    Cluster::Master& master = *Cluster::Master::instance();
    std::string error;
    if (!master.initialize(error))
        return 1;
    NoHandlers none;
    MachinePtr const keyed = machine(true);
    act(master, 1, [&](Cluster::Configuration const& cluster) {
        explore(Cluster::master_construct_cluster_refinement_checker(none, keyed, machine(true), true,
                                                                     folder + "/a," + folder + "/b", 123456789,
                                                                     TracesModel::instance(), none, cluster),
                *keyed);
    });
    act(master, 2, [&](Cluster::Configuration const& cluster) {
        explore(Cluster::master_construct_cluster_deadlock_freedom_checker(none, keyed, false, "", 0,
                                                                           FailuresModel::instance(), none, cluster, 2),
                *keyed);
    });
    // A budget of one byte: every state store still gets its least cache.
    act(master, 3, [&](Cluster::Configuration const& cluster) {
        explore(Cluster::master_construct_cluster_divergence_freedom_checker(
                    none, keyed, true, folder + "/a", 1, FailuresDivergencesModel::instance(), none, cluster),
                *keyed);
    });
    act(master, 1, [&](Cluster::Configuration const& cluster) {
        explore(Cluster::master_construct_cluster_refinement_checker(none, keyed, machine(false), true, "x", 2,
                                                                     TracesModel::instance(), none, cluster),
                *keyed);
    });
    act(master, 2, [&](Cluster::Configuration const& cluster) {
        explore(Cluster::master_construct_cluster_deadlock_freedom_checker(none, keyed, true, "", 42,
                                                                           TracesModel::instance(), none, cluster, 0),
                *keyed);
    });
    return 0;
}

int homogeneity()
{
    int const rank = world_rank();
    if (rank == 1)
        Options::set_value("refinement.cluster.homogeneous", "on");
    Configuration configuration;
    std::string error;
    bool const usable = configuration.initialize(error);
    say("rank " + std::to_string(rank) + (usable ? " usable, " : " not usable, ") +
        (configuration.nodes_are_homogeneous() ? "homogeneous" : "not homogeneous"));
    return 0;
}

int speeds()
{
    Configuration configuration;
    std::string error;
    configuration.initialize(error);
    std::string line = "rank " + std::to_string(world_rank()) + " speeds";
    for (std::size_t node = 0; node < configuration.nodes().size(); ++node)
        line += " " + std::to_string(configuration.work_speed(node));
    line += ", measured";
    for (Cluster::NodeInformation const& node : configuration.nodes())
        line += " " + std::to_string(node.speed());
    say(line);
    return 0;
}

int master()
{
    Cluster::Master& master = *Cluster::Master::instance();
    std::string error;
    if (!master.initialize(error))
        return 1;
    try {
        master.perform_action(1, {});
        say("an empty action was performed");
    } catch (std::bad_function_call const&) {
        say("an empty action was refused");
    }
    master.shutdown();
    master.shutdown();
    return 0;
}

int run_scenario(std::vector<std::string> const& arguments)
{
    std::string const& scenario = arguments.at(1);
    bool const master_rank = world_rank() == 0;
    if (scenario == "transport")
        return transport(std::stoull(arguments.at(2)));
    if (scenario == "homogeneity")
        return homogeneity();
    if (scenario == "speeds")
        return speeds();
    if (!master_rank)
        return 0;
    if (scenario == "records")
        return records(arguments.at(2));
    if (scenario == "master")
        return master();
    say("unknown scenario " + scenario);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Corvane::library_init(&argc, &argv);
    std::vector<std::string> const arguments(argv, argv + argc);
    int status = arguments.size() < 2 ? 2 : run_scenario(arguments);
    if (Corvane::Cluster::current_process_role() == 2) {
        int const slave_status = Corvane::Cluster::slave_main(argc, argv, nullptr);
        status = status != 0 ? status : slave_status;
    }
    Corvane::library_exit();
    return status;
}
