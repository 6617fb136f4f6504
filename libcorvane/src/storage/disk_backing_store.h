#pragma once

// The disk backing store: blocks in large preallocated temporary files spread
// over the folders of a shared folder set, taking the folders in turn. Blocks can
// be compressed a second time on their way to disk. Used only inside the caching
// disk store, which gives it the page count of every block it frees.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/backing_store.h"
#include "storage/compression.h"

namespace Corvane {

// Keeps blocks in files of 512 MiB, preallocated when they are made and removed
// when the store goes. A block's id holds the file's descriptor in the low 32
// bits and the block's byte offset in the file in the high 32 bits. Freed places
// are reused only by blocks of the same page count. Owned by a caching disk
// store; one thread at a time (the folder set it shares locks itself). A
// failure of a folder, a file or the disk is an EnvironmentError that names the
// file and the system's reason.
class DiskBackingStore : public BackingStore {
public:
    // The folders that take new files, shared by the disk stores of one check
    // and taken in turn. A folder whose disk is full is dropped. Owned by the
    // explorer, which keeps it until every disk store is gone; any thread may call it.
    class FolderSet {
    public:
        // Folders separated by ","; empty pieces are dropped.
        explicit FolderSet(std::string const& folders);
        explicit FolderSet(std::vector<std::string> const& folders);

        // The file-name template of the next folder; the empty text when none is left.
        std::string take_next_folder();
        // Drops the folder of this template; nothing when another store dropped it first. The reason
        // (which file it refused and why) is kept for the message when no folder is left.
        void remove_folder(std::string const& file_template, std::string const& reason = {});
        bool empty() const;
        // The reason the last folder was dropped; empty when none was.
        std::string last_refusal() const;
        // EnvironmentError naming the first folder that is not a folder this process can make files in,
        // and why; a check finds out at its start, not when its states first reach the disk.
        void check_folders() const;

        // folder + "/mmap_backing_store_<pid>_<random>_<n>_", distinct for every call.
        static std::string make_temporary_file_template(std::string const& folder);

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> templates_;
        std::uint32_t cursor_ = 0;
        std::string last_refusal_;
        // The folders as given, in order.
        std::vector<std::string> folders_;
    };

    struct OpenFile {
        int descriptor;
        std::uint32_t pages_left;
        std::uint64_t next_offset;
        std::string path;
    };

    static constexpr std::uint64_t file_size = 536870912;

    // Reads "refinement.storage.file.compressor" now. No file is made before the first block.
    DiskBackingStore(std::uint32_t page_size, FolderSet& folders);
    ~DiskBackingStore() override;

    std::uint64_t store_block(void const* data, std::uint32_t pages) override;
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) override;
    // The page count cannot be known here: blocks are freed with free_block(id, pages).
    void free_block(std::uint64_t id) override;
    void free_block(std::uint64_t id, std::uint32_t pages);
    bool in_memory() const override { return false; }

    // Makes the next file in the next folder with room; EnvironmentError when none is left (naming the
    // last file refused and why) or a file cannot be made (naming it and why).
    void allocate_file();
    // Truncates, removes and closes the file; EnvironmentError naming it and why when a step fails.
    void free_open_file(OpenFile& file);

private:
    static constexpr std::uint32_t length_bytes = 4;

    // The place of a new block of `pages` pages: a freed one, else the end of the last file.
    std::uint64_t take_place(std::uint32_t pages);
    // The compressed block's page count, from the length stored in front of it.
    std::uint32_t compressed_pages(std::uint64_t id);
    std::uint32_t pages_for_bytes(std::uint64_t bytes) const;
    // The path of the file that holds the block, for messages.
    std::string const& path_of(std::uint64_t id) const;
    // All bytes of a place of the block's file; EnvironmentError naming the file and why when they cannot be.
    void write_block(std::uint64_t id, void const* data, std::uint64_t length, std::uint64_t offset);
    void read_block(std::uint64_t id, void* into, std::uint64_t length, std::uint64_t offset);
    // Throws the failure of a transfer (`error` not 0) of the block's file.
    void transferred(int error, char const* what, std::uint64_t id) const;
    [[noreturn]] void corrupt_block(std::uint64_t id) const;

    std::deque<OpenFile> open_files_;
    std::deque<std::vector<std::uint64_t>> free_lists_;
    std::unique_ptr<Compression> file_compression_;
    unsigned char* scratch_ = nullptr;
    std::uint64_t scratch_bytes_ = 0;
    FolderSet* folders_;
    std::uint32_t store_number_;

};

} // namespace Corvane
