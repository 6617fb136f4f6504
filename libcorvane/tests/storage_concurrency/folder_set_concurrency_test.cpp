/*
 * Starts four threads that each build a DiskBackingStore over one shared folder set, then store
 * and read back a block filled with the worker's number. Only after the join does the main thread
 * look at the folders and the bytes.
 */
#include "storage/disk_backing_store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "disk_folder.h"

namespace Corvane {
namespace {

// Workers build their disk stores at the same time over one folder set: every
// store takes folders in turn, names its own files and removes them again.
TEST(FolderSetConcurrency, WorkersShareTheFoldersAndNeverShareAFile)
{
    StorageTesting::DiskFolder first;
    StorageTesting::DiskFolder second;
    DiskBackingStore::FolderSet folders(first.path() + "," + second.path());
    constexpr int workers = 4;
    std::vector<std::thread> threads;
    std::vector<std::vector<unsigned char>> read_back(workers);
    {
        // The vector has its full size before any thread starts, so each thread fills its own
        // element without a lock. The inner scope destroys the stores before the final checks.
        std::vector<std::unique_ptr<DiskBackingStore>> stores(workers);
        for (int worker = 0; worker < workers; ++worker) {
            // The worker number is captured by value because the loop goes on changing it.
            threads.emplace_back([&, worker] {
                stores[worker] = std::make_unique<DiskBackingStore>(4096, folders);
                std::vector<unsigned char> const block(4096, static_cast<unsigned char>(worker));
                std::uint64_t const id = stores[worker]->store_block(block.data(), 1);
                read_back[worker].resize(4096);
                stores[worker]->retrieve_block(id, read_back[worker].data(), 1, BackingStore::NeededAgain);
            });
        }
        for (auto& thread : threads)
            thread.join();
        std::set<std::string> names;
        for (auto const* folder : {&first, &second}) {
            auto const files = folder->files();
            // Four stores taking two folders in turn put two files in each.
            EXPECT_EQ(files.size(), 2u);
            for (auto const& file : files)
                names.insert(file.filename().string());
        }
        // Names are compared without their folder, so they must differ across both.
        EXPECT_EQ(names.size(), 4u);
        for (int worker = 0; worker < workers; ++worker)
            EXPECT_EQ(read_back[worker], std::vector<unsigned char>(4096, static_cast<unsigned char>(worker)));
    }
    EXPECT_TRUE(first.files().empty());
    EXPECT_TRUE(second.files().empty());
}

} // namespace
} // namespace Corvane
