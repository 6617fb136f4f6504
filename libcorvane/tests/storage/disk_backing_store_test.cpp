/*
 * Exercises the store that writes blocks to preallocated files, and the set of folders that
 * supplies the names of those files. A store asks the set for a file template when it needs a new
 * file, so folder trouble shows up at the first block and not at construction. The id of a block
 * carries its place: the low 32 bits are the descriptor of the open file and the high 32 bits the
 * byte offset in it. Freed places are reused for blocks of the same page count. Failures of the
 * folders are checked as exceptions with their exact wording, one of them in a child process with
 * a small file system of its own.
 */
#include "storage/disk_backing_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "runtime/environment_error.h"
#include "runtime/options.h"
#include "disk_folder.h"
#include "storage_fixture.h"

namespace Corvane {
namespace {

using FolderSet = DiskBackingStore::FolderSet;
using StorageTesting::DiskFolder;
using ::testing::StartsWith;

// Cuts at the first slash, so it suits the one-part relative names used here; an absolute path
// would give an empty string.
std::string folder_of(std::string const& file_template)
{
    return file_template.substr(0, file_template.find('/'));
}

TEST(FolderSet, DropsEmptyPiecesAndTakesTheFoldersInTurn)
{
    // Splits into five pieces, of which three are empty, leaving a and b.
    FolderSet folders(",a,,b,");
    std::string const a = folders.take_next_folder();
    std::string const b = folders.take_next_folder();
    EXPECT_EQ(folder_of(a), "a");
    EXPECT_EQ(folder_of(b), "b");
    // A folder keeps one template for as long as it is in the set: the second turn returns the
    // same strings, not new ones.
    EXPECT_EQ(folders.take_next_folder(), a);
    EXPECT_EQ(folders.take_next_folder(), b);
    std::string const pid = std::to_string(getpid());
    EXPECT_THAT(a, StartsWith("a/mmap_backing_store_" + pid + "_"));
    // The number of the file within its store is appended here; a store's first file ends in _0.
    EXPECT_EQ(a.back(), '_');
    EXPECT_TRUE(FolderSet(",,").empty());
    EXPECT_TRUE(FolderSet(std::vector<std::string>{"", ""}).empty());
}

TEST(FolderSet, RemovingTheLastFolderUnderTheCursorWrapsTheCursor)
{
    FolderSet folders(std::vector<std::string>{"a", "b", "c"});
    std::string const a = folders.take_next_folder();
    std::string const b = folders.take_next_folder();
    std::string const c = folders.take_next_folder();
    // Takes a and b once more, after a, b and c.
    folders.take_next_folder();
    folders.take_next_folder(); // the cursor is on c
    // Folders are removed by the template handed out, not by the name of the folder. With c gone
    // the cursor is past the end and has to return to a.
    folders.remove_folder(c);
    folders.remove_folder(c); // already gone: nothing changes
    EXPECT_EQ(folders.take_next_folder(), a);
    EXPECT_EQ(folders.take_next_folder(), b);
    folders.remove_folder(a);
    folders.remove_folder(b);
    EXPECT_TRUE(folders.empty());
    // An empty set answers with an empty string rather than an error, so the caller has to check
    // for it.
    EXPECT_EQ(folders.take_next_folder(), "");
}

TEST(FolderSet, TemplatesAreDistinctForTheSameFolder)
{
    FolderSet folders(std::vector<std::string>{"a", "a"});
    // Two stores that were given the same template would try to create files of the same name.
    EXPECT_NE(folders.take_next_folder(), folders.take_next_folder());
    EXPECT_EQ(FolderSet::make_temporary_file_template(""), "");
}

TEST(DiskBackingStore, FilesArePreallocatedNamedPerStoreAndRemovedWithTheStore)
{
    DiskFolder folder;
    // The folder is listed twice, so each store takes a template of its own for the same place.
    FolderSet folders(folder.path() + "," + folder.path());
    std::vector<unsigned char> const block = StorageTesting::random_block(3 * 4096);
    {
        DiskBackingStore first(4096, folders);
        DiskBackingStore second(4096, folders);
        EXPECT_TRUE(folder.files().empty()); // nothing before the first block
        std::uint64_t const id = first.store_block(block.data(), 3);
        second.store_block(block.data(), 3);
        // Nothing in the upper half: the block is at offset 0.
        EXPECT_EQ(id >> 32, 0u);
        EXPECT_FALSE(first.in_memory());

        auto const files = folder.files();
        ASSERT_EQ(files.size(), 2u);
        std::set<std::string> names;
        for (auto const& file : files) {
            names.insert(file.filename().string());
            // 512 MiB are reserved at once, although only three pages have been written.
            EXPECT_EQ(std::filesystem::file_size(file), 536870912u);
            EXPECT_THAT(file.filename().string(), StartsWith("mmap_backing_store_" + std::to_string(getpid()) + "_"));
            EXPECT_EQ(file.filename().string().substr(file.filename().string().size() - 2), "_0");
        }
        EXPECT_EQ(names.size(), 2u);
        // The first block lies at offset 0 of a file the store holds open under that descriptor.
        EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(static_cast<int>(id))).parent_path(),
                  std::filesystem::path(folder.path()));
    }
    EXPECT_TRUE(folder.files().empty());
}

TEST(DiskBackingStore, BlocksReadBackAndFreedPlacesAreReusedBySize)
{
    DiskFolder folder;
    FolderSet folders(folder.path());
    DiskBackingStore store(4096, folders);
    std::vector<unsigned char> const three = StorageTesting::random_block(3 * 4096, 1);
    std::vector<unsigned char> const two = StorageTesting::random_block(2 * 4096, 2);
    std::uint64_t const a = store.store_block(three.data(), 3);
    std::uint64_t const b = store.store_block(two.data(), 2);
    EXPECT_EQ(store.statistics().stored_bytes(), 5u * 4096);
    std::vector<unsigned char> read(3 * 4096);
    store.retrieve_block(a, read.data(), 3, BackingStore::NeededAgain);
    EXPECT_EQ(read, three);
    store.free_block(a, 3);
    // The 3-page gap is not split for a 2-page block; it waits for the next block of 3 pages,
    // which then gets the old id back.
    EXPECT_NE(store.store_block(two.data(), 2), a);
    EXPECT_EQ(store.store_block(three.data(), 3), a);
    read.resize(2 * 4096);
    store.retrieve_block(b, read.data(), 2, BackingStore::NeededAgain);
    EXPECT_EQ(read, two);
    EXPECT_EQ(store.statistics().free_bytes(), 0u);
}

TEST(DiskBackingStore, AFullFileLeavesItsTailForBlocksOfThatSize)
{
    DiskFolder folder;
    FolderSet folders(folder.path());
    DiskBackingStore store(65536, folders);
    std::vector<unsigned char> const block(3 * 65536, 7);
    std::uint64_t first = 0;
    // A file has room for 536870912 / 65536 = 8192 pages. 2730 blocks of 3 pages use 8190 of them
    // and leave 2, too few for another such block.
    for (int i = 0; i < 2730; ++i) {
        std::uint64_t const id = store.store_block(block.data(), 3);
        if (i == 0)
            first = id;
    }
    EXPECT_EQ(folder.files().size(), 1u);
    std::uint64_t const in_second_file = store.store_block(block.data(), 3);
    EXPECT_EQ(folder.files().size(), 2u);
    // Different low halves mean different descriptors, hence another file.
    EXPECT_NE(static_cast<std::uint32_t>(in_second_file), static_cast<std::uint32_t>(first));
    EXPECT_EQ(in_second_file >> 32, 0u);
    std::vector<unsigned char> const two(2 * 65536, 9);
    // The 2 pages left over were kept as a free place of that size, so this block goes back to the
    // first file, at byte 8190 * 65536 = 536739840. The first id has offset 0, so adding the
    // shifted offset gives the expected id.
    EXPECT_EQ(store.store_block(two.data(), 2), first + (std::uint64_t{8190 * 65536} << 32));
}

TEST(DiskBackingStore, CompressedBlocksAreFreedByTheirStoredLength)
{
    ASSERT_EQ(Options::set_value("refinement.storage.file.compressor", "LZ4"), "");
    DiskFolder folder;
    FolderSet folders(folder.path());
    DiskBackingStore store(4096, folders);
    // The store was built while the option was set and goes on compressing after the reset.
    Options::reset_value("refinement.storage.file.compressor");
    std::vector<unsigned char> const compressible = StorageTesting::compressible_block(4 * 4096);
    std::vector<unsigned char> const random = StorageTesting::random_block(4 * 4096);
    std::uint64_t const small = store.store_block(compressible.data(), 4);
    std::uint64_t const large = store.store_block(random.data(), 4);
    // Takes the random block's 5 pages off the total. If the compressible one needs 1 page, for
    // example, 6 are stored and 1 remains.
    std::uint64_t const small_pages = store.statistics().stored_bytes() / 4096 - 5;
    EXPECT_LT(small_pages, 4u); // the random block takes 5 pages with its length
    std::vector<unsigned char> read(4 * 4096);
    store.retrieve_block(small, read.data(), 4, BackingStore::NeededAgain);
    EXPECT_EQ(read, compressible);
    store.retrieve_block(large, read.data(), 4, BackingStore::NeededAgain);
    EXPECT_EQ(read, random);

    // The page count given is deliberately wrong: with compression the place is released by the
    // length stored with the block, so exactly the 5 pages of the random block remain.
    store.free_block(small, 99);
    EXPECT_EQ(store.statistics().stored_bytes(), 5u * 4096);
    EXPECT_EQ(store.store_block(compressible.data(), 4), small);
}

TEST(DiskBackingStore, NoBlockGetsIdZeroWhenStandardInputIsClosed)
{
    DiskFolder folder;
    FolderSet folders(folder.path());
    int const saved_input = dup(0);
    ASSERT_GE(saved_input, 0);
    // The system gives a new file the lowest free descriptor, which is now 0. A block at offset 0
    // of such a file would have id 0.
    close(0);
    std::uint64_t id = 0;
    {
        DiskBackingStore store(4096, folders);
        std::vector<unsigned char> const block(4096, 5);
        id = store.store_block(block.data(), 1);
        std::vector<unsigned char> read(4096);
        store.retrieve_block(id, read.data(), 1, BackingStore::NeededAgain);
        EXPECT_EQ(read, block);
    }
    // Comes after the store is gone: dup2 closes whatever is open as descriptor 0, which must not
    // be a file still in use.
    dup2(saved_input, 0);
    close(saved_input);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(folder.files().empty());
}

// The message of the EnvironmentError that storing a block throws; empty when it throws none.
std::string failure_of_storing(DiskBackingStore& store)
{
    // The first block makes the store create its file, which is where a bad folder is noticed.
    std::vector<unsigned char> const block(4096, 1);
    try {
        store.store_block(block.data(), 1);
    } catch (EnvironmentError const& error) {
        return error.what();
    }
    return {};
}

// A failure of the folders ends the check with an error that the program reports, not the process.
TEST(DiskBackingStore, NoFolderWithSpaceEndsTheCheckWithAnError)
{
    // Only empty pieces, so the set has no folder at all.
    FolderSet folders(",");
    DiskBackingStore store(4096, folders);
    EXPECT_EQ(failure_of_storing(store),
              "Error: there are no folders with any free space. Try adding more storage and re-run the check.");
}

// A full disk: the folder, on a file system of 16 MiB, cannot take a file of 512 MiB and is dropped;
// with no folder left, storing ends with an error that names the file refused and the system's reason.
// The file system is a tmpfs mounted in a mount namespace of a child process, which only root may make.
TEST(DiskBackingStore, AFullDiskEndsTheCheckWithAnErrorNamingTheFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    DiskFolder folder;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Mounting happens in a child, so the file system and the namespace disappear with it; the
    // message comes back through the pipe.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        std::string message = "no mount";
        // The new namespace alone is not enough: mounts under a shared root would still spread to
        // the parent's namespace, so the whole tree is made private before the tmpfs is mounted.
        if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=16m") == 0) {
            FolderSet folders(folder.path());
            // Passes, since the folder exists and takes files; only reserving 512 MiB in 16 MiB
            // fails later.
            folders.check_folders();
            DiskBackingStore store(4096, folders);
            message = failure_of_storing(store);
        }
        ssize_t const written = write(ends[1], message.data(), message.size());
        // Leaves without running destructors or the rest of the test program, which belong to the
        // parent; the parent still uses the folder.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    // Without this the parent would hold a writing end itself, and the loop below would never see
    // the end of the data.
    close(ends[1]);
    std::string message;
    char buffer[512];
    // Reads to the end before waiting for the child, so the child cannot be stuck on a full pipe
    // while the parent waits for it.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The text is still the initial one, so making the namespace or mounting failed in the child.
    if (message == "no mount")
        GTEST_SKIP() << "this system lets no process mount a file system";
    // 536870912 bytes are rounded in units of a million, which gives 537MB.
    EXPECT_THAT(message, testing::MatchesRegex("Error: there are no folders with any free space\\. Try adding more "
                                               "storage and re-run the check\\. Could not reserve 537MB for " +
                                               folder.path() +
                                               "/mmap_backing_store_[0-9_]*: No space left on device\\."));
}

TEST(DiskBackingStore, AFolderThatCannotTakeFilesIsNamedWithTheReason)
{
    DiskFolder folder;
    FolderSet folders(folder.path() + "/missing");
    DiskBackingStore store(4096, folders);
    // Failing to open a file is reported at once under the file's name, whereas failing to reserve
    // space drops the folder and ends in the message about free space.
    EXPECT_THAT(failure_of_storing(store),
                testing::MatchesRegex("Could not exclusively open and create " + folder.path() +
                                      "/missing/mmap_backing_store_[0-9_]*: No such file or directory\\."));
    // The explorer asks at the start of a check, before any state reaches the disk.
    EXPECT_THROW(folders.check_folders(), EnvironmentError);
    // Neither entry is a usable folder, but the check stops at the first, so the message names
    // only the missing one.
    FolderSet const file(folder.path() + "/missing," + "/etc/passwd");
    try {
        file.check_folders();
        ADD_FAILURE() << "a missing folder was taken";
    } catch (EnvironmentError const& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not use the folder " + folder.path() + "/missing for disk storage: No such file or directory.");
    }
    EXPECT_NO_THROW(FolderSet(folder.path()).check_folders());
}

TEST(DiskBackingStoreDeathTest, FreeingWithoutAPageCountIsABug)
{
    DiskFolder folder;
    FolderSet folders(folder.path());
    DiskBackingStore store(4096, folders);
    // Without compression nothing stored with a block tells its length, so the caller must pass
    // the page count.
    EXPECT_DEATH(store.free_block(std::uint64_t{1}), "page count");
}

} // namespace
} // namespace Corvane
