/*
 * Places blocks in large preallocated temporary files and returns ids that encode where each block
 * lies. Storing optionally compresses into a scratch area, takes a freed place or the end of the
 * newest file, and writes there; retrieving reverses this. When a new file is needed, the shared
 * folder set supplies its name prefix, and a folder without space is dropped from the set. With
 * compression on, a place starts with the compressed length, which is read back when the block is
 * freed. The folder set has a mutex but the store has none, so calls on one store must not
 * overlap.
 */
#include "storage/disk_backing_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <boost/format.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/address_space.h"
#include "runtime/byte_quantity.h"
#include "runtime/environment_error.h"
#include "runtime/fatal_error.h"
#include "runtime/system_resources.h"
#include "storage/storage_options.h"

namespace Corvane {

namespace {

std::atomic<std::uint32_t> next_store_number{0};
std::atomic<std::uint32_t> next_template_number{0};

std::uint32_t descriptor_of(std::uint64_t id)
{
    // The cast keeps the low 32 bits: id 0x0000200000000005 is descriptor 5 at offset 0x2000, byte
    // 8192.
    return static_cast<std::uint32_t>(id);
}

std::uint64_t offset_of(std::uint64_t id)
{
    return id >> 32;
}

// Moves all `length` bytes at `offset` with `transfer` (pread or pwrite),
// however many calls that takes. 0 when all moved, else the error (EIO for
// the end of the file).
template <typename Bytes, typename Transfer>
int transfer_fully(Transfer transfer, int descriptor, Bytes* bytes, std::uint64_t length, std::uint64_t offset)
{
    while (length > 0) {
        ssize_t const moved = transfer(descriptor, bytes, length, static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return moved < 0 ? errno : EIO;
        // A call may move less than asked: after 4096 of 8192 bytes, the next one asks for the
        // remaining 4096 at an offset 4096 higher.
        bytes += moved;
        length -= static_cast<std::uint64_t>(moved);
        offset += static_cast<std::uint64_t>(moved);
    }
    return 0;
}

// Reserves the whole file. 0 on success, else the error; a full disk or quota is
// ENOSPC or EDQUOT, whichever call reported it.
int preallocate(int descriptor)
{
    if (fallocate(descriptor, 0, 0, static_cast<off_t>(DiskBackingStore::file_size)) == 0)
        return 0;
    int const error = errno;
    // Lack of space is returned without trying the fallback, and allocate_file answers it by
    // trying another folder. posix_fallocate below returns its error number directly instead of
    // setting errno.
    if (error == ENOSPC || error == EDQUOT)
        return error;
    // File systems without fallocate: the C library writes the blocks instead.
    return posix_fallocate(descriptor, 0, static_cast<off_t>(DiskBackingStore::file_size));
}

// Ids hold the descriptor in their low half, and the caching store reads id 0 as
// "not on disk": a file opened as descriptor 0 (standard input closed) moves to
// another descriptor. -1 with errno set when that fails.
int move_off_descriptor_zero()
{
    int const moved = fcntl(0, F_DUPFD_CLOEXEC, 1);
    // close can overwrite errno, so the value left by fcntl is kept across it for the caller's
    // message.
    int const error = errno;
    close(0);
    errno = error;
    return moved;
}

} // namespace

DiskBackingStore::FolderSet::FolderSet(std::string const& folders)
{
    std::size_t start = 0;
    // For "/a,,/b" the pieces are [0,2), the empty [3,3), which is skipped, and [4,6); start then
    // becomes 7, past the size of 6, and the loop ends.
    while (start <= folders.size()) {
        std::size_t end = folders.find(',', start);
        if (end == std::string::npos)
            end = folders.size();
        if (end > start) {
            folders_.push_back(folders.substr(start, end - start));
            templates_.push_back(make_temporary_file_template(folders_.back()));
        }
        start = end + 1;
    }
}

DiskBackingStore::FolderSet::FolderSet(std::vector<std::string> const& folders)
{
    for (std::string const& folder : folders) {
        if (!folder.empty()) {
            folders_.push_back(folder);
            templates_.push_back(make_temporary_file_template(folder));
        }
    }
}

// Hands out the templates round robin under the lock. cursor_ stays below the number of templates
// as long as there are any, a rule that remove_folder has to restore after erasing.
std::string DiskBackingStore::FolderSet::take_next_folder()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (templates_.empty())
        return {};
    std::string result = templates_[cursor_];
    cursor_ = (cursor_ + 1) % static_cast<std::uint32_t>(templates_.size());
    return result;
}

void DiskBackingStore::FolderSet::remove_folder(std::string const& file_template, std::string const& reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto const found = std::find(templates_.begin(), templates_.end(), file_template);
    if (found == templates_.end())
        return;
    last_refusal_ = reason;
    templates_.erase(found);
    // Erasing can leave the cursor one past the end: taking B of A, B, C sets it to 2, and with
    // two left 2 % 2 makes A next. The empty case is left out because it would divide by zero.
    if (!templates_.empty())
        cursor_ %= static_cast<std::uint32_t>(templates_.size());
}

bool DiskBackingStore::FolderSet::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return templates_.empty();
}

// Goes through the folders as given, so one already dropped for lack of space is checked too. No
// lock is taken, as folders_ is filled by the constructors and not changed afterwards.
void DiskBackingStore::FolderSet::check_folders() const
{
    for (std::string const& folder : folders_) {
        struct stat status {};
        int error = 0;
        if (stat(folder.c_str(), &status) != 0)
            error = errno;
        else if (!S_ISDIR(status.st_mode))
            error = ENOTDIR;
        else if (access(folder.c_str(), W_OK | X_OK) != 0)
            error = errno;
        if (error != 0)
            throw EnvironmentError((boost::format("Could not use the folder %1% for disk storage: %2%.") % folder %
                                    system_error_text(error))
                                       .str());
    }
}

std::string DiskBackingStore::FolderSet::last_refusal() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_refusal_;
}

std::string DiskBackingStore::FolderSet::make_temporary_file_template(std::string const& folder)
{
    if (folder.empty())
        return {};
    // The process id separates running processes and the counter separates calls within one, so
    // the names stay distinct even if std::rand repeats a number.
    return (boost::format("%1%/mmap_backing_store_%2%_%3%_%4%_") % folder % getpid() % std::rand() %
            next_template_number.fetch_add(1))
        .str();
}

DiskBackingStore::DiskBackingStore(std::uint32_t page_size, FolderSet& folders)
    : BackingStore(page_size), folders_(&folders), store_number_(next_store_number.fetch_add(1))
{
    // The option is read once here, so a store keeps one block layout for life: whether
    // file_compression_ is set decides if a place starts with a length. DefaultHigh and LZ4HC end
    // in the panic.
    switch (disk_store_compression_option.value()) {
    case Compression::Type::Default:
    case Compression::Type::None: break;
    case Compression::Type::LZ4:
    case Compression::Type::Zip:
        file_compression_ = Compression::make(disk_store_compression_option.value());
        // Under an address-space limit a 256th of it, 8 MiB at least: still several times the
        // largest block (an LSM table's 2 MiB) compressed.
        scratch_bytes_ = fit_to_address_space(file_size, 256, std::uint64_t{8} << 20);
        scratch_ = static_cast<unsigned char*>(create_anonymous_memory_map(scratch_bytes_));
        break;
    default: panic("DiskBackingStore: the disk compressor must be None, Default, LZ4 or Zip.");
    }
}

DiskBackingStore::~DiskBackingStore()
{
    // Each file is removed as far as it can be; one that cannot be is named, and the others still go.
    for (OpenFile& file : open_files_) {
        try {
            free_open_file(file);
        } catch (EnvironmentError const& error) {
            std::cerr << error.what() << std::endl;
        }
    }
    if (scratch_ != nullptr)
        free_memory_map(scratch_, scratch_bytes_);
}

void DiskBackingStore::allocate_file()
{
    auto const index = static_cast<unsigned>(open_files_.size());
    OpenFile file{-1, static_cast<std::uint32_t>(file_size / page_size_), 0, {}};
    for (;;) {
        std::string const file_template = folders_->take_next_folder();
        if (file_template.empty()) {
            std::string const refusal = folders_->last_refusal();
            throw EnvironmentError("Error: there are no folders with any free space. Try adding more storage and "
                                   "re-run the check." +
                                   (refusal.empty() ? std::string() : " " + refusal));
        }
        // Stores that share a folder set get the same template, so the store number and the file
        // index make the name unique: the second file of store 3 ends in "3_1".
        file.path = file_template + std::to_string(store_number_) + "_" + std::to_string(index);
        file.descriptor = open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOATIME | O_CLOEXEC, 0600);
        if (file.descriptor == 0)
            file.descriptor = move_off_descriptor_zero();
        if (file.descriptor < 0) {
            int const error = errno;
            if (error == EMFILE)
                throw EnvironmentError((boost::format("Could not exclusively open and create %1%: %2%.\nIncrease "
                                                      "the maximum numer of open files to a larger value.") %
                                        file.path % system_error_text(error))
                                           .str());
            throw EnvironmentError(
                (boost::format("Could not exclusively open and create %1%: %2%.") % file.path % system_error_text(error))
                    .str());
        }
        int const error = preallocate(file.descriptor);
        if (error == 0) {
            open_files_.push_back(std::move(file));
            return;
        }
        close(file.descriptor);
        unlink(file.path.c_str());
        std::string const refusal =
            (boost::format("Could not reserve %1% for %2%: %3%.") % format_bytes(file_size) % file.path %
             system_error_text(error))
                .str();
        if (error != ENOSPC && error != EDQUOT)
            throw EnvironmentError(refusal);
        folders_->remove_folder(file_template, refusal);
    }
}

void DiskBackingStore::free_open_file(OpenFile& file)
{
    // Every step is taken whatever the one before gave, so that the file goes and its descriptor
    // is closed as far as they can be; the first failure is reported.
    char const* failed = nullptr;
    int error = 0;
    auto step = [&](bool done, char const* what) {
        if (!done && failed == nullptr) {
            failed = what;
            error = errno;
        }
    };
    // Truncating first gives the disk space back even if the name cannot be removed.
    step(ftruncate(file.descriptor, 0) == 0, "truncate to 0 bytes");
    step(unlink(file.path.c_str()) == 0, "remove");
    step(close(file.descriptor) == 0, "close");
    if (failed != nullptr)
        throw EnvironmentError(
            (boost::format("Could not %1% %2%: %3%.") % failed % file.path % system_error_text(error)).str());
}

std::string const& DiskBackingStore::path_of(std::uint64_t id) const
{
    static std::string const unknown = "a file of the disk store";
    for (OpenFile const& file : open_files_)
        if (static_cast<std::uint32_t>(file.descriptor) == descriptor_of(id))
            return file.path;
    return unknown;
}

void DiskBackingStore::transferred(int error, char const* what, std::uint64_t id) const
{
    if (error != 0)
        throw EnvironmentError(
            (boost::format("Could not %1% %2%: %3%.") % what % path_of(id) % system_error_text(error)).str());
}

void DiskBackingStore::write_block(std::uint64_t id, void const* data, std::uint64_t length, std::uint64_t offset)
{
    transferred(transfer_fully(pwrite, static_cast<int>(descriptor_of(id)), static_cast<unsigned char const*>(data),
                               length, offset),
                "write to", id);
}

void DiskBackingStore::read_block(std::uint64_t id, void* into, std::uint64_t length, std::uint64_t offset)
{
    transferred(transfer_fully(pread, static_cast<int>(descriptor_of(id)), static_cast<unsigned char*>(into), length,
                               offset),
                "read from", id);
}

void DiskBackingStore::corrupt_block(std::uint64_t id) const
{
    throw EnvironmentError("DiskBackingStore: a block stored in " + path_of(id) + " was found to be corrupt.");
}

std::uint32_t DiskBackingStore::pages_for_bytes(std::uint64_t bytes) const
{
    return static_cast<std::uint32_t>((bytes + page_size_ - 1) / page_size_);
}

// With compression on, the scratch area holds a 4-byte length followed by the compressed bytes,
// and p becomes the pages for both. At 4096 bytes per page, 4092 compressed bytes need one page
// and 4093 need two. Data that compresses badly may take more pages than it came with.
std::uint64_t DiskBackingStore::store_block(void const* data, std::uint32_t pages)
{
    std::uint32_t p = pages;
    if (file_compression_) {
        auto const length = static_cast<std::uint32_t>(std::uint64_t{pages} * page_size_);
        std::uint32_t const compressed = file_compression_->compress_block(
            data, scratch_ + length_bytes, length, static_cast<std::uint32_t>(scratch_bytes_ - length_bytes), nullptr);
        std::memcpy(scratch_, &compressed, length_bytes);
        data = scratch_;
        p = pages_for_bytes(std::uint64_t{compressed} + length_bytes);
    }
    // take_place opens at most one new file for a block and subtracts p from its pages unchecked,
    // so a larger block would wrap pages_left.
    if (p > file_size / page_size_)
        panic("DiskBackingStore: a block of " + std::to_string(p) + " pages does not fit in a file.");
    std::uint64_t const id = take_place(p);
    write_block(id, data, std::uint64_t{p} * page_size_, offset_of(id));
    return id;
}

// Looks for a freed place of exactly p pages, then at the end of the newest file, and opens
// another file when that end is too short. Entry n of free_lists_ holds places of n pages; a
// longer one is not split for a shorter block.
std::uint64_t DiskBackingStore::take_place(std::uint32_t p)
{
    stored_pages_ += p;
    if (free_lists_.size() <= p)
        free_lists_.resize(p + 1);
    if (auto& free_list = free_lists_[p]; !free_list.empty()) {
        std::uint64_t const id = free_list.back();
        free_list.pop_back();
        return id;
    }
    if (open_files_.empty())
        allocate_file();
    if (open_files_.back().pages_left < p) {
        OpenFile& full = open_files_.back();
        // Only the newest file is extended, so the tail of the old one would otherwise be lost:
        // with 3 pages left and a block of 5, the tail is listed as a free place of 3 pages.
        if (full.pages_left > 0) {
            if (free_lists_.size() <= full.pages_left)
                free_lists_.resize(full.pages_left + 1);
            free_lists_[full.pages_left].push_back(static_cast<std::uint32_t>(full.descriptor) |
                                                   (full.next_offset << 32));
        }
        allocate_file();
    }
    OpenFile& file = open_files_.back();
    // A place starts below 512 MiB, which is 2^29, so the shift into the high 32 bits loses
    // nothing.
    std::uint64_t const id = static_cast<std::uint32_t>(file.descriptor) | (file.next_offset << 32);
    file.pages_left -= p;
    file.next_offset += std::uint64_t{p} * page_size_;
    return id;
}

// The page count is that of the uncompressed block. With compression on, the length is read first
// and then just that many bytes, so the padding of the last page is not read.
void DiskBackingStore::retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed)
{
    std::uint64_t const length = std::uint64_t{pages} * page_size_;
    if (!file_compression_) {
        read_block(id, into, length, offset_of(id));
        return;
    }
    std::uint32_t compressed;
    read_block(id, &compressed, length_bytes, offset_of(id));
    // The length comes from disk and sets how much is read into scratch_. store_block gave the
    // compressor the same limit, so a larger value cannot be one it wrote.
    if (compressed > scratch_bytes_ - length_bytes)
        corrupt_block(id);
    read_block(id, scratch_, compressed, offset_of(id) + length_bytes);
    file_compression_->uncompress_block(scratch_, into, static_cast<std::uint32_t>(length), compressed, nullptr);
}

std::uint32_t DiskBackingStore::compressed_pages(std::uint64_t id)
{
    std::uint32_t compressed;
    read_block(id, &compressed, length_bytes, offset_of(id));
    if (compressed > file_size - length_bytes)
        corrupt_block(id);
    return pages_for_bytes(std::uint64_t{compressed} + length_bytes);
}

void DiskBackingStore::free_block(std::uint64_t)
{
    panic("DiskBackingStore: a block must be freed with its page count.");
}

void DiskBackingStore::free_block(std::uint64_t id, std::uint32_t pages)
{
    // The caller gives the uncompressed count, but take_place was given the compressed one. The
    // stored_pages_ total and the choice of list must both use the latter, at the cost of a small
    // disk read, or a later block could get a place too short for it.
    std::uint32_t const p = file_compression_ ? compressed_pages(id) : pages;
    stored_pages_ -= p;
    if (free_lists_.size() <= p) {
        try {
            free_lists_.resize(p + 1);
        } catch (std::bad_alloc const&) {
            return; // not reused, as list_for_reuse says
        }
    }
    list_for_reuse(free_lists_[p], id);
}

} // namespace Corvane
