#pragma once

// Handlers, factories and runners for the explorer tests: handlers that record
// every state they are given and put the state's successors in the graph, and
// the construction of either storage kind of explorer for one machine or a pair.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "generated_machine.h"
#include "refinement/bfs_progress.h"
#include "refinement/machine_pair_parallel_btree_explorer.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "runtime/options.h"
#include "storage/lsm_tree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"
#include "storage/storage_selection.h"

namespace Corvane::ExplorerTesting {

// ThreadSanitizer runs these tests again, many times slower: there they run on
// smaller state spaces and in fewer configurations, enough for every kind of
// meeting between threads.
#if defined(__SANITIZE_THREAD__)
constexpr bool under_thread_sanitizer = true;
#else
constexpr bool under_thread_sanitizer = false;
#endif

// A side of a generated space, halved under ThreadSanitizer.
inline std::uint32_t scaled(std::uint32_t side)
{
    return under_thread_sanitizer ? std::max<std::uint32_t>(2, side / 2) : side;
}

// What one handler saw: the states (pair states numbered spec × n + impl) and their tags.
struct Seen {
    std::vector<std::uint32_t> states;
    std::vector<std::uint64_t> tags;
};

// Called by handlers before they expand a state: may throw or cancel.
using Hook = std::function<void(std::uint32_t state)>;

class GraphHandler : public MachineExplorer::NodeHandler {
public:
    GraphHandler(GeneratedMachine const& machine, Seen& seen, Hook const& hook)
        : machine_(machine), seen_(seen), hook_(hook), successor_(machine.node(0))
    {}

    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override
    {
        std::uint32_t const state = static_cast<GeneratedNode const&>(node).state();
        seen_.states.push_back(state);
        if (hook_)
            hook_(state);
        for (std::uint32_t successor : machine_.graph()[state]) {
            successor_->set_state(successor);
            sink.put(*successor_);
        }
    }

private:
    GeneratedMachine const& machine_;
    Seen& seen_;
    Hook const& hook_;
    std::unique_ptr<GeneratedNode> successor_;
};

// The product's moves interleave: the SPEC side moves or the implementation does.
class PairGraphHandler : public MachinePairExplorer::NodePairHandler {
public:
    PairGraphHandler(GeneratedMachine const& specification, GeneratedMachine const& implementation, Seen& seen,
                     Hook const& hook)
        : specification_(specification), implementation_(implementation), seen_(seen), hook_(hook),
          first_(specification.node(0)), second_(implementation.node(0))
    {}

    void handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair) override
    {
        std::uint32_t const s = static_cast<GeneratedNode const&>(*pair.first).state();
        std::uint32_t const i = static_cast<GeneratedNode const&>(*pair.second).state();
        std::uint32_t const state = s * static_cast<std::uint32_t>(implementation_.graph().size()) + i;
        seen_.states.push_back(state);
        seen_.tags.push_back(static_cast<NodePairWithTag const&>(pair).tag);
        if (hook_)
            hook_(state);
        second_->set_state(i);
        for (std::uint32_t successor : specification_.graph()[s]) {
            first_->set_state(successor);
            sink.put(*first_, *second_);
        }
        first_->set_state(s);
        for (std::uint32_t successor : implementation_.graph()[i]) {
            second_->set_state(successor);
            sink.put(*first_, *second_);
        }
    }

private:
    GeneratedMachine const& specification_;
    GeneratedMachine const& implementation_;
    Seen& seen_;
    Hook const& hook_;
    std::unique_ptr<GeneratedNode> first_;
    std::unique_ptr<GeneratedNode> second_;
};

// Makes the handlers and keeps what each saw. Lives longer than its explorer.
class GraphHandlerFactory : public MachineExplorer::NodeHandlerFactory,
                            public MachinePairExplorer::NodePairHandlerFactory {
public:
    GraphHandlerFactory(GeneratedMachine const& first, GeneratedMachine const* second = nullptr)
        : first_(first), second_(second)
    {}

    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer&) override
    {
        seen_.push_back(std::make_unique<Seen>());
        return std::make_unique<GraphHandler>(first_, *seen_.back(), hook);
    }
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(MachinePairExplorer&) override
    {
        seen_.push_back(std::make_unique<Seen>());
        return std::make_unique<PairGraphHandler>(first_, *second_, *seen_.back(), hook);
    }

    // Every state any handler saw, sorted (repeats kept), with its tag when known.
    std::vector<std::uint32_t> all_states() const
    {
        std::vector<std::uint32_t> states;
        for (auto const& seen : seen_)
            states.insert(states.end(), seen->states.begin(), seen->states.end());
        std::sort(states.begin(), states.end());
        return states;
    }
    std::vector<std::pair<std::uint32_t, std::uint64_t>> tagged_states() const
    {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> states;
        for (auto const& seen : seen_)
            for (std::size_t i = 0; i < seen->tags.size(); ++i)
                states.emplace_back(seen->states[i], seen->tags[i]);
        return states;
    }
    std::size_t handler_count() const { return seen_.size(); }

    Hook hook;

private:
    GeneratedMachine const& first_;
    GeneratedMachine const* second_;
    std::vector<std::unique_ptr<Seen>> seen_;
};

// Sets the worker count for the explorers made while it lives.
class WorkerCount {
public:
    explicit WorkerCount(unsigned int workers)
    {
        EXPECT_EQ(Options::set_value("refinement.bfs.workers", std::to_string(workers)), "");
    }
    ~WorkerCount() { Options::reset_value("refinement.bfs.workers"); }
};

// A fresh folder for disk stores, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("corvane_explorer_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++)))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }
    std::size_t file_count() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
    }

private:
    static std::atomic<unsigned int>& counter()
    {
        static std::atomic<unsigned int> value{0};
        return value;
    }
    std::filesystem::path path_;
};

inline std::unique_ptr<MachineExplorer> machine_explorer(StorageType type, MachineExplorer::NodeHandlerFactory& factory,
                                                         boost::intrusive_ptr<Machine> const& machine, bool track,
                                                         std::string const& disk_path, std::uint64_t cache_bytes)
{
    if (type == StorageType::LSMTree)
        return std::make_unique<MachineParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>>(factory, machine, track,
                                                                                             disk_path, cache_bytes);
    return std::make_unique<MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(factory, machine, track, disk_path,
                                                                                     cache_bytes);
}

inline std::unique_ptr<MachinePairExplorer> machine_pair_explorer(StorageType type,
                                                                  MachinePairExplorer::NodePairHandlerFactory& factory,
                                                                  boost::intrusive_ptr<Machine> const& specification,
                                                                  boost::intrusive_ptr<Machine> const& implementation,
                                                                  bool track, std::string const& disk_path,
                                                                  std::uint64_t cache_bytes)
{
    if (type == StorageType::LSMTree)
        return std::make_unique<MachinePairParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>>(
            factory, specification, implementation, track, disk_path, cache_bytes);
    return std::make_unique<MachinePairParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(
        factory, specification, implementation, track, disk_path, cache_bytes);
}

inline BFSProgress const& as_bfs(std::unique_ptr<Progress> const& progress)
{
    return dynamic_cast<BFSProgress const&>(*progress);
}

// The graph of the interleaved product of two graphs, states numbered s × n2 + i.
inline Graph interleaved_product(Graph const& first, Graph const& second)
{
    auto const n2 = static_cast<std::uint32_t>(second.size());
    Graph product(first.size() * second.size());
    for (std::uint32_t s = 0; s < first.size(); ++s)
        for (std::uint32_t i = 0; i < n2; ++i) {
            auto& successors = product[std::size_t{s} * n2 + i];
            for (std::uint32_t t : first[s])
                successors.push_back(t * n2 + i);
            for (std::uint32_t t : second[i])
                successors.push_back(s * n2 + t);
        }
    return product;
}

} // namespace Corvane::ExplorerTesting
