/*
 * Gives the check records their trace texts and carries out the faults that tests ask of a check
 * handler. The texts serve the records' descriptions; the faults either throw or block for good.
 */
#include "cluster_mpi/check_record.h"

#include <unistd.h>

#include <boost/serialization/extended_type_info_typeid.hpp>

namespace Corvane::Cluster::MPI::check_record {

std::string machine_text(MachinePtr const& machine)
{
    if (!machine)
        return "none";
    // Boost's type registry finds the machine's dynamic class; an unregistered class gives null,
    // and a registered one may still have no key, so both are tested before the key is used.
    auto const& base =
        boost::serialization::singleton<boost::serialization::extended_type_info_typeid<Machine>>::get_const_instance();
    auto const* derived = base.get_derived_extended_type_info(*machine);
    return derived != nullptr && derived->get_key() != nullptr ? derived->get_key() : "a class without a key";
}

std::string settings_text(std::uint8_t model_kind, bool track_counterexamples, std::string const& disk_cache_path,
                          std::uint64_t file_cache_bytes)
{
    return "model kind " + std::to_string(model_kind) + ", track counterexamples " +
           (track_counterexamples ? "1" : "0") + ", disk-cache path \"" + disk_cache_path + "\", file-cache bytes " +
           std::to_string(file_cache_bytes);
}

void strike_handler_faults()
{
    int const rank = world_rank();
    if (test_switches().strikes(TestSwitches::Fault::throw_in_handler, rank))
        throw Exception("The check handler failed as the test asked.");
    if (test_switches().strikes(TestSwitches::Fault::stall_handler, rank)) {
        trace("check handler stalls");
        // pause returns after a handled signal, so only the loop keeps the handler stalled.
        for (;;)
            pause();
    }
}

} // namespace Corvane::Cluster::MPI::check_record
