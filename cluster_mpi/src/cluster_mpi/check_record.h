#pragma once

// What the two check records (machine_pair_cluster_explorer/refinement_check.h
// and machine_cluster_explorer/property_check.h) share: the archive forms of
// their model kind and disk-cache path, the text of their fields for the trace,
// and their broadcast from rank 0 and receipt on the slaves. Private to the
// plug-in's check units.

#include <cstdint>
#include <limits>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/array_wrapper.hpp>

#include "cluster/machine_not_supported_exception.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "lts/machine.h"
#include "lts/semantic_model.h"
#include "runtime/archive_input.h"

namespace Corvane::Cluster::MPI::check_record {

// The model kind travels as a 32-bit number; on reading it is narrowed back to
// its 8 bits, and a kind that names no model is refused.
template <class Archive>
void save_model_kind(Archive& archive, std::uint8_t kind)
{
    std::int32_t const wide = kind;
    archive << wide;
}

template <class Archive>
std::uint8_t load_model_kind(Archive& archive, char const* record)
{
    std::int32_t wide = 0;
    archive >> wide;
    if (wide < 0 || wide > 2)
        throw ArchiveError(std::string(record) + " names the unknown semantic model " + std::to_string(wide));
    return static_cast<std::uint8_t>(wide);
}

// The flag travels as one byte, 0 or 1; any other byte is refused.
template <class Archive>
void save_flag(Archive& archive, bool flag)
{
    std::uint8_t const byte = flag ? 1 : 0;
    archive << byte;
}

template <class Archive>
bool load_flag(Archive& archive, char const* record)
{
    std::uint8_t byte = 0;
    archive >> byte;
    if (byte > 1)
        throw ArchiveError(std::string(record) + " holds the flag byte " + std::to_string(byte));
    return byte == 1;
}

// The path travels as its length, an unsigned 32-bit number, and its bytes.
template <class Archive>
void save_path(Archive& archive, std::string const& path)
{
    if (path.size() > std::numeric_limits<std::uint32_t>::max())
        throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception,
                                                "disk-cache path too long");
    std::uint32_t const length = static_cast<std::uint32_t>(path.size());
    archive << length;
    archive << boost::serialization::make_array(path.data(), path.size());
}

// The path grows only as the archive delivers its bytes.
template <class Archive>
void load_path(Archive& archive, std::string& path)
{
    std::uint32_t length = 0;
    archive >> length;
    path.clear();
    archive_input::load_values<Archive, char>(archive, length, [&](std::uint64_t count) {
        path.resize(static_cast<std::size_t>(count));
        return path.data();
    });
}

// The fields that end both records: the flag, the path and the file-cache size.
template <class Archive, class Record>
void save_settings(Archive& archive, Record const& record)
{
    save_flag(archive, record.track_counterexamples);
    save_path(archive, record.disk_cache_path);
    archive << record.file_cache_bytes;
}

template <class Archive, class Record>
void load_settings(Archive& archive, Record& record, char const* name)
{
    record.track_counterexamples = load_flag(archive, name);
    load_path(archive, record.disk_cache_path);
    archive >> record.file_cache_bytes;
}

// Rank 0: the fields of a record beyond its machines.
template <class Record>
void set_settings(Record& record, SemanticModel const& model, bool track_counterexamples,
                  std::string const& disk_cache_path, std::uint64_t file_cache_bytes)
{
    record.model_kind = model.kind();
    record.track_counterexamples = track_counterexamples;
    record.disk_cache_path = disk_cache_path;
    record.file_cache_bytes = file_cache_bytes;
}

// The archive key of the machine's class, "none" for no machine.
std::string machine_text(MachinePtr const& machine);
// The model kind, the flag, the path and the file-cache size as the trace shows them.
std::string settings_text(std::uint8_t model_kind, bool track_counterexamples, std::string const& disk_cache_path,
                          std::uint64_t file_cache_bytes);

template <class Record>
std::string settings_text(Record const& record)
{
    return settings_text(record.model_kind, record.track_counterexamples, record.disk_cache_path,
                         record.file_cache_bytes);
}

// Rank 0: the record reaches every slave. When a machine of the record cannot
// be written, an empty record goes instead, so that every slave's handler ends
// at once, and MachineNotSupportedException is thrown.
template <class Record>
void broadcast_check_record(Record const& record)
{
    std::string bytes;
    Record const* sent = &record;
    Record const empty;
    bool supported = true;
    try {
        bytes = save_to_bytes(record);
    } catch (boost::archive::archive_exception const& error) {
        trace(std::string("check record not sent: ") + error.what());
        bytes = save_to_bytes(empty);
        sent = &empty;
        supported = false;
    }
    broadcast_bytes(bytes, 0, "check record");
    trace(sent->description());
    if (!supported)
        throw MachineNotSupportedException();
}

// A slave: the record that rank 0 broadcasts.
template <class Record>
void receive_check_record(Record& record)
{
    std::string bytes;
    broadcast_bytes(bytes, 0, "check record");
    if (test_switches().strikes(TestSwitches::Fault::damage_record, world_rank()))
        bytes.resize(bytes.size() / 2);
    load_from_bytes(bytes, record, "check record");
    trace(record.description());
}

// The faults that tests ask of a slave's check handler once it has its record.
void strike_handler_faults();

} // namespace Corvane::Cluster::MPI::check_record
