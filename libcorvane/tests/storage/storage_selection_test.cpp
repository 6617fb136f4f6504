/*
 * Checks how allocate_backing_store picks a memory or a disk store from the folder set, and how
 * the cache budget is split among workers or refused. The last test covers reading and writing
 * StorageType as text. Where disk stores are built, the temporary folder is declared first so that
 * it is removed last.
 */
#include "storage/storage_selection.h"

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/system_resources.h"
#include "disk_folder.h"

namespace Corvane {
namespace {

TEST(StorageSelection, WithoutFoldersEveryStoreIsInMemory)
{
    DiskBackingStore::FolderSet folders("");
    for (bool const small : {false, true}) {
        // A budget of 1000 bytes is far too small for disk stores, yet does not matter without
        // folders.
        auto store = allocate_backing_store(4096, small, 4, 1000, folders);
        EXPECT_TRUE(store->in_memory());
        EXPECT_EQ(store->page_size(), 4096u);
    }
}

TEST(StorageSelection, FoldersGiveDiskStoresSizedFromTheBudget)
{
    ASSERT_EQ(page_size(), 4096u) << "the figures below assume 4096-byte system pages";
    StorageTesting::DiskFolder folder;
    DiskBackingStore::FolderSet folders(folder.path());
    // A fresh store's free bytes are its whole cache.
    auto small = allocate_backing_store(4096, true, 4, 2000000000, folders);
    EXPECT_FALSE(small->in_memory());
    // The small store gets 1300 pages of 4096 bytes.
    EXPECT_EQ(small->statistics().free_bytes(), 5324800u);
    auto state = allocate_backing_store(4096, false, 4, 2000000000, folders);
    // Each of 4 workers has 500000000 bytes; less the small store's 5324800 that leaves 494675200,
    // rounded down to 120770 whole pages.
    EXPECT_EQ(state->statistics().free_bytes(), 494673920u);
    EXPECT_EQ(disk_cache_budget_problem(4, 2000000000), "");
}

TEST(StorageSelectionDeathTest, ABudgetTooSmallForTheWorkersIsRefused)
{
    // The least budget is two stores of 1300 pages per worker, and one byte less is refused.
    EXPECT_EQ(disk_cache_budget_problem(4, 4ull * 2 * 1300 * page_size()), "");
    std::string const problem = disk_cache_budget_problem(4, 4ull * 2 * 1300 * page_size() - 1);
    EXPECT_NE(problem.find("refinement.storage.file.cache_size"), std::string::npos) << problem;
    StorageTesting::DiskFolder folder;
    DiskBackingStore::FolderSet folders(folder.path());
    EXPECT_DEATH(allocate_backing_store(4096, false, 4, 1000000, folders),
                 "Orvel is unable to continue.*\n.*refinement\\.storage\\.file\\.cache_size");
}

TEST(StorageSelection, StorageTypeTextForms)
{
    StorageType type = StorageType::Default;
    std::istringstream("BTree") >> type;
    EXPECT_EQ(static_cast<unsigned>(type), 1u);
    std::istringstream lower("btree");
    lower >> type;
    EXPECT_TRUE(lower.fail());
    // The failed read leaves the earlier value in place.
    EXPECT_EQ(type, StorageType::BTree);
    std::ostringstream out;
    out << StorageType::LSMTree << static_cast<StorageType>(3);
    EXPECT_EQ(out.str(), "LSMTree");
}

} // namespace
} // namespace Corvane
