/*
 * Registers the compressor and checksum options that storage code reads, with their defaults and
 * permitted values. Each option is looked up before it is added, so several tests in one process
 * can call this in any order and only the first call adds anything.
 */
#include "storage_fixture.h"

#include "runtime/flag.h"
#include "runtime/options.h"
#include "storage/compression.h"

namespace Corvane::StorageTesting {

void register_storage_options() {
    using Type = Compression::Type;
    if (Options::option_information("refinement.storage.compressor") == nullptr)
        Options::add_option<Type>("refinement.storage.compressor", Type::Default, "",
                                  {Type::Default, Type::DefaultHigh, Type::LZ4, Type::LZ4HC, Type::Zip}, {},
                                  false, false);
    // Here None is permitted, while DefaultHigh and LZ4HC are not.
    if (Options::option_information("refinement.storage.file.compressor") == nullptr)
        Options::add_option<Type>("refinement.storage.file.compressor", Type::Default, "",
                                  {Type::None, Type::Default, Type::LZ4, Type::Zip}, {}, false, false);
    if (Options::option_information("refinement.storage.file.checksum") == nullptr)
        Options::add_option<Flag>("refinement.storage.file.checksum", Flag::off, "", {Flag::on, Flag::off}, {},
                                  false, false);
}

} // namespace Corvane::StorageTesting
