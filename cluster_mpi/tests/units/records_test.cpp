// The check records as they cross between processes: what rank 0 writes is
// what a slave reads back, and damaged bytes give an archive error.

#include <gtest/gtest.h>

#include <boost/serialization/extended_type_info.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "cluster_mpi/machine_cluster_explorer/property_check.h"
#include "cluster_mpi/machine_pair_cluster_explorer/refinement_check.h"
#include "cluster_mpi/serialization.h"
#include "lts/mutable_enumerated_machine.h"

namespace Corvane::Cluster::MPI {
namespace {

// A machine class that has no archive key.
class UnkeyedMachine : public MutableEnumeratedMachine {};

// Each call makes a new machine, so a record's two machines are separate objects and the archive
// carries both.
MachinePtr small_machine()
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine({{0, 2, 1}, {1, 3, 0}}));
    machine->finalise();
    return machine;
}

// These values show damage in transit: the path has a space and a comma, and the eight bytes of
// the file-cache size all differ, so a lost or swapped half would be seen.
RefinementCheck refinement_record()
{
    RefinementCheck record;
    record.implementation = small_machine();
    record.specification = small_machine();
    record.model_kind = 2;
    record.track_counterexamples = true;
    record.disk_cache_path = "/var/tmp/a b,c";
    record.file_cache_bytes = 0x0123456789abcdefULL;
    return record;
}

// Saves a record and loads it over a default-made one, so Record needs a default constructor.
template <typename Record>
Record round_trip(Record const& record)
{
    Record loaded;
    load_from_bytes(save_to_bytes(record), loaded, "check record");
    return loaded;
}

TEST(CheckRecords, ASlaveReadsBackWhatRankZeroWrote)
{
    RefinementCheck const sent = refinement_record();
    RefinementCheck const read = round_trip(sent);
    // This comparison shows that both sides agree; the literal after it also catches a field that
    // description() itself leaves out.
    EXPECT_EQ(read.description(), sent.description());
    EXPECT_EQ(read.description(),
              "refinement check: implementation Corvane::MutableEnumeratedMachine, specification "
              "Corvane::MutableEnumeratedMachine, model kind 2, track counterexamples 1, disk-cache path "
              "\"/var/tmp/a b,c\", file-cache bytes 81985529216486895");
    // Stops the test here rather than follow a null pointer below. The alphabets are compared
    // because the description gives just a machine's class.
    ASSERT_NE(read.specification, nullptr);
    EXPECT_EQ(read.specification->alphabet(false), sent.specification->alphabet(false));

    PropertyCheck property;
    property.machine = small_machine();
    property.model_kind = 1;
    // Above 2^31, so a signed reading would print a negative number instead of 2309737967.
    property.termination_event = 0x89abcdefu;
    PropertyCheck const read_property = round_trip(property);
    EXPECT_EQ(read_property.description(), "property check: machine Corvane::MutableEnumeratedMachine, model kind "
                                           "1, track counterexamples 0, disk-cache path \"\", file-cache bytes 0, "
                                           "termination event 2309737967");
}

// A null machine pointer can be saved and comes back as null, not as an error.
TEST(CheckRecords, AnEmptyRecordHasNoMachines)
{
    RefinementCheck const read = round_trip(RefinementCheck());
    EXPECT_EQ(read.implementation, nullptr);
    EXPECT_EQ(read.specification, nullptr);
    EXPECT_EQ(round_trip(PropertyCheck()).machine, nullptr);
}

TEST(CheckRecords, ThePathTravelsAsItsLengthAndBytes)
{
    PropertyCheck record;
    std::string const empty = save_to_bytes(record);
    record.disk_cache_path = "abc";
    std::string const three = save_to_bytes(record);
    // The path is the one difference between the two records, so three letters add three bytes and
    // the length field keeps its size. The offsets below rest on this.
    ASSERT_EQ(three.size(), empty.size() + 3);
    // The tail: the 32-bit length, the bytes, the 8-byte file-cache size, the 32-bit termination event.
    std::uint32_t length = 7;
    // With no path the tail is 4 + 0 + 8 + 4 = 16 bytes. Starting length at 7 makes sure that the
    // 0 was really read.
    std::memcpy(&length, empty.data() + empty.size() - 16, sizeof length);
    EXPECT_EQ(length, 0u);
    // With three path bytes the tail is 4 + 3 + 8 + 4 = 19 bytes, so the path itself starts 15
    // from the end.
    std::memcpy(&length, three.data() + three.size() - 19, sizeof length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(three.substr(three.size() - 15, 3), "abc");
}

TEST(CheckRecords, AMachineWithoutAnArchiveKeyCannotBeWritten)
{
    RefinementCheck record = refinement_record();
    // The base class has a key, but the archive looks up the object's real class, so that key does
    // not help. The fault shows on saving, as Boost's own archive_exception and not as
    // ArchiveError.
    boost::intrusive_ptr<UnkeyedMachine> unkeyed(new UnkeyedMachine());
    unkeyed->finalise();
    record.implementation = unkeyed;
    EXPECT_THROW(save_to_bytes(record), boost::archive::archive_exception);
}

// The tail of a property record with path "p": model kind (4 bytes), flag (1),
// path length (4), 'p', file-cache bytes (8), termination event (4).
TEST(CheckRecords, DamagedFieldsAreRefused)
{
    PropertyCheck record;
    record.disk_cache_path = "p";
    std::string const good = save_to_bytes(record);
    // Counted from the end, so what the archive writes before these fields does not matter: 4 + 1
    // + 4 + 1 + 8 + 4 = 22 for the model kind, 4 less for the flag and 1 less again for the path
    // length.
    std::size_t const kind_at = good.size() - 22;
    std::size_t const flag_at = good.size() - 18;
    std::size_t const length_at = good.size() - 17;
    struct Case {
        char const* name;
        std::size_t offset;
        std::vector<unsigned char> bytes;
        char const* message;
    };
    // The first three cases are readable bytes with values out of range, so the error names the
    // value; four bytes of 255 read as -1 because the model kind is signed. The last claims
    // 4294967295 path bytes where 13 are left (1 + 8 + 4), so the stream runs out.
    std::vector<Case> const cases{
        {"model kind 7",
         kind_at,
         {7, 0, 0, 0},
         "Damaged archive: A property check record names the unknown semantic model 7"},
        {"model kind -1",
         kind_at,
         {255, 255, 255, 255},
         "Damaged archive: A property check record names the unknown semantic model -1"},
        {"flag byte 2", flag_at, {2}, "Damaged archive: A property check record holds the flag byte 2"},
        {"path length 2^32 - 1",
         length_at,
         {255, 255, 255, 255},
         "Damaged archive: the check record could not be read: input stream error"},
    };
    for (Case const& c : cases) {
        // Each case starts from the good bytes, so one damage is loaded at a time.
        std::string damaged = good;
        std::memcpy(damaged.data() + c.offset, c.bytes.data(), c.bytes.size());
        PropertyCheck loaded;
        try {
            load_from_bytes(damaged, loaded, "check record");
            ADD_FAILURE() << c.name << " was accepted";
        } catch (ArchiveError const& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

TEST(CheckRecords, EveryCutShortRecordIsRefused)
{
    std::string const whole = save_to_bytes(refinement_record());
    // Runs from empty up to one byte short; the whole length is left out because it loads. A fresh
    // record each time keeps a partly loaded one out of the next case.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        RefinementCheck loaded;
        EXPECT_THROW(load_from_bytes(whole.substr(0, length), loaded, "check record"), ArchiveError) << length;
    }
}

// Every class that may travel in a record or in the explorers' messages has
// its archive key bound by the engine; the plug-in binds none of its own.
TEST(CheckRecords, TheEngineBindsEveryKeyThatTravels)
{
    // A class sent through a base pointer needs its key to be saved and loaded, and find() gives
    // null for a key that nothing has bound. The match is on the exact text, so a class whose key
    // changes needs its new text here.
    for (char const* key : {"Corvane::AlteredMachine",
                            "Corvane::BFSProgress",
                            "Corvane::ChaseMachine",
                            "Corvane::Cluster::NodeInformation",
                            "Corvane::Counterexample::Reconstructor",
                            "Corvane::CounterexampleElidingMachine",
                            "Corvane::DeadlockCounterexample::Reconstructor",
                            "Corvane::DivergenceCounterexample::Reconstructor",
                            "Corvane::EnumeratedMachine",
                            "Corvane::EnumeratedMachine::Transition",
                            "Corvane::EnumeratedMachineWithAcceptances",
                            "Corvane::EnumeratedMachineWithDivergences",
                            "Corvane::FailureCounterexample::Reconstructor",
                            "Corvane::FailureWatchdogMachine",
                            "Corvane::HighLevelMachine",
                            "Corvane::HighLevelNode",
                            "Corvane::IntNode",
                            "Corvane::InterMachineEnumeratedNodeRelation",
                            "Corvane::InterMachineNodeRelation",
                            "Corvane::LazyBufferMachine",
                            "Corvane::Machine",
                            "Corvane::MutableEnumeratedMachine",
                            "Corvane::Node",
                            "Corvane::NodePair",
                            "Corvane::NodePairWithTag",
                            "Corvane::POR::FailuresDivergencesPartialOrderReductionMachine",
                            "Corvane::POR::PartialOrderReductionMachine",
                            "Corvane::PrioritiseMachine",
                            "Corvane::Progress",
                            "Corvane::PropertyCounterexample::Reconstructor",
                            "Corvane::RefinementCounterexample::Reconstructor",
                            "Corvane::RefinementDivergenceCounterexample::Reconstructor",
                            "Corvane::TabularEnumeratedMachine",
                            "Corvane::TraceCounterexample::Reconstructor",
                            "Corvane::TraceWatchdogMachine",
                            "Corvane::WrappedAntiRefinementMachine",
                            "Corvane::WrappedMachine",
                            "Corvane::WrappedNodeMapMachine"})
        EXPECT_NE(boost::serialization::extended_type_info::find(key), nullptr) << key;
}

} // namespace
} // namespace Corvane::Cluster::MPI
