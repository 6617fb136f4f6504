#pragma once

// A stand-in for the cluster explorer, for the tests and the benchmark of the
// transport between nodes. Each rank runs fake workers that put made-up keys
// through a real next-level buffer and remote buffer, and a main thread that
// meets them at a barrier four times per ply and drives a real message
// processor, as the cluster explorer does. Every key is unique and the
// workers count, per owning node, the keys they sent and the XOR of their
// hashes; the owners count and hash the keys that reach their stores, so that
// at the end each node can tell whether it received exactly its keys.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/message_processor.h"
#include "cluster_mpi/pending_reconstructors.h"
#include "cluster_mpi/statistics.h"
#include "runtime/barrier_with_timeout.h"

namespace Corvane {
class Canceller;
}

namespace Corvane::Cluster {
class Configuration;
}

namespace Corvane::Cluster::MPI::Testing {

struct StandInSettings {
    std::vector<unsigned int> key_sizes{24};
    bool tracking = true; // records carry an 8-byte value after the key
    // The keys each rank's workers make, spread over the first `plies` plies.
    std::uint64_t keys_per_rank = 100000;
    std::uint32_t plies = 3;
    // Keep making keys, 10,000 per worker and ply, until the process is killed.
    bool forever = false;
    // The share of its keys that a rank owns itself; negative: as their hashes fall.
    double local_share = -1;
    // These ranks cancel their run at the start of that ply (counted from 0).
    std::vector<std::uint32_t> cancelling_ranks;
    std::uint32_t cancel_at_ply = 2;
    // Global barriers to time after the search.
    std::uint32_t timed_barriers = 0;
};

struct StandInReport {
    std::uint64_t keys_made = 0; // by this rank's workers
    std::uint64_t remote_keys_put = 0; // of them, bound for other ranks
    std::uint64_t keys_expected = 0; // for this rank, by every rank's workers
    std::uint64_t keys_received = 0; // in this rank's stores
    std::uint64_t hash_expected = 0;
    std::uint64_t hash_received = 0;
    std::uint64_t misrouted = 0; // stored keys that another node or worker owns
    std::uint64_t damaged_values = 0; // stored values that are not their key's
    std::uint32_t plies = 0; // passes of the ply loop
    std::uint64_t blocks_sent = 0;
    std::uint64_t bytes_sent = 0;
    std::uint32_t maximum_in_flight = 0;
    std::uint64_t cancel_notices = 0; // received
    bool sent_cancel_notices = false;
    std::uint32_t fixed_request_count = 0;
    std::uint32_t ranks_on_host = 0; // this one among them, whose blocks go the host's way
    bool cancelled = false;
    double seconds = 0; // of the search, up to the end of its last ply
    std::vector<double> barrier_microseconds;
    std::string statistics; // rank 0: the cluster statistics report
};

// One per rank; made, run once and destroyed on the thread that started MPI.
class StandInExplorer : public MessageProcessor::Host, public Counterexample::Handler {
public:
    // Collective: shares out the work over the configuration's nodes.
    StandInExplorer(Cluster::Configuration const& configuration, StandInSettings settings);
    ~StandInExplorer() override;

    // Collective: the search, then the checks of what arrived. Any error ends
    // the job with the rank's message.
    StandInReport run();

    // Rank 0: where the other ranks' counterexamples go.
    void set_counterexample_handler(Counterexample::Handler& handler) { handler_ = &handler; }
    // Other ranks: a counterexample to forward to rank 0, as a node checker reports one.
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override;

    ClusterExplorerWorkDistributor const& distributor() const override { return distributor_; }
    RemoteBuffer const& remote_buffer() const override { return remote_; }
    NextLevelBuffer const& next_level_buffer() const override { return next_level_; }
    Statistics& statistics() override { return statistics_; }
    std::unique_ptr<Counterexample::Reconstructor> take_pending_reconstructor() override;
    bool has_pending_reconstructors() override;
    Counterexample::Handler& counterexample_handler() override { return *handler_; }

private:
    class FakeWorker;

    StandInReport search();
    void search_plies(MessageProcessor& processor, Canceller& local, StandInReport& report);
    void finish(MessageProcessor& processor, Canceller& local, StandInReport& report);
    std::uint32_t value_size() const { return settings_.tracking ? 8 : 0; }

    StandInSettings settings_;
    ClusterExplorerWorkDistributor distributor_;
    std::uint32_t rank_;
    std::uint32_t nodes_;
    std::uint32_t local_workers_;
    NextLevelBuffer next_level_;
    RemoteBuffer remote_;
    Statistics statistics_;
    std::vector<std::unique_ptr<FakeWorker>> workers_;
    BarrierWithTimeout barrier_;
    std::atomic<bool> finished_{false};
    std::atomic<std::uint32_t> ply_{0};
    PendingReconstructors pending_;
    Counterexample::Handler* handler_ = nullptr;
};

} // namespace Corvane::Cluster::MPI::Testing
