// What the engine registers while it loads: the silent shared monitor, the
// engine options at their defaults, and the serialization keys that name the
// classes in archives.

#include <gtest/gtest.h>

#include <boost/serialization/extended_type_info.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/binary_archive.h"
#include "lts/int_node.h"
#include "lts/node_pair.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/options.h"
#include "runtime/task_monitor.h"

namespace Corvane {
namespace {

// Nothing here sets a monitor or an option first, so what the test sees comes from static
// initialisation and from whatever tests ran before it in the same process. Code that replaces the
// shared monitor elsewhere in the binary would have to put it back for this to hold.
TEST(LoadTimeRegistration, TheSharedMonitorIsSilentAndTheEngineOptionsHaveTheirDefaults)
{
    // The cast gives null for a null pointer as well as for a monitor of another class, so this
    // one check covers both.
    EXPECT_NE(dynamic_cast<SilentTaskMonitor*>(TaskMonitor::shared_task_monitor()), nullptr);
    struct Default {
        char const* name;
        char const* value; // null: depends on the machine
    };
    // Options are looked up by these exact names. The row for the worker count has a null value,
    // so for that option the test asks only that it is registered.
    std::vector<Default> const defaults{
        {"refinement.explorer.storage.type", "Default"},
        {"refinement.bfs.workers", nullptr},
        {"refinement.track_history", "on"},
        {"refinement.storage.file.path", ""},
        {"refinement.storage.file.cache_size", "90%"},
        {"refinement.desired_counterexample_count", "1"},
        {"refinement.storage.file.compressor", "Default"},
        {"refinement.storage.file.checksum", "off"},
        {"refinement.storage.compressor", "Default"},
        {"refinement.cluster.homogeneous", "off"},
    };
    // The loop goes through this table and not through the registry, so an option that is
    // registered but has no row here goes unnoticed. A new option needs its own row.
    for (Default const& option : defaults) {
        Options::OptionInformation const* const information = Options::option_information(option.name);
        // This has to be an ASSERT because the next step dereferences the pointer. A missing
        // option therefore ends the whole test, and the rows after it are not checked in that run.
        ASSERT_NE(information, nullptr) << option.name;
        // This tests the pointer and not the text, so only a row written with nullptr skips the
        // comparison.
        if (option.value) {
            // The declared default is compared, not the option's current value, so a test that
            // changes an option for a while does not disturb this one.
            EXPECT_EQ(information->default_value, option.value) << option.name;
        }
    }
}

// The 38 keys in registration order. Each present class is found by its key;
// the classes that later parts of the engine bring (chase, prioritise, lazy
// buffer and eliding machines) register their keys with them.
TEST(LoadTimeRegistration, EveryKeyNamesItsClass)
{
    // These strings are written into archives, as the round trips below show, so changing one
    // would make the engine look for a different name from the one an existing archive holds.
    std::vector<std::string> const keys{"Corvane::AlteredMachine",
                                        "Corvane::BFSProgress",
                                        "Corvane::ChaseMachine",
                                        "Corvane::Counterexample::Reconstructor",
                                        "Corvane::CounterexampleElidingMachine",
                                        "Corvane::DeadlockCounterexample::Reconstructor",
                                        "Corvane::DivergenceCounterexample::Reconstructor",
                                        "Corvane::RefinementDivergenceCounterexample::Reconstructor",
                                        "Corvane::EnumeratedMachine",
                                        "Corvane::EnumeratedMachineWithAcceptances",
                                        "Corvane::EnumeratedMachineWithDivergences",
                                        "Corvane::EnumeratedMachine::Transition",
                                        "Corvane::POR::FailuresDivergencesPartialOrderReductionMachine",
                                        "Corvane::FailureCounterexample::Reconstructor",
                                        "Corvane::FailureWatchdogMachine",
                                        "Corvane::HighLevelMachine",
                                        "Corvane::HighLevelNode",
                                        "Corvane::InterMachineEnumeratedNodeRelation",
                                        "Corvane::InterMachineNodeRelation",
                                        "Corvane::IntNode",
                                        "Corvane::LazyBufferMachine",
                                        "Corvane::Machine",
                                        "Corvane::MutableEnumeratedMachine",
                                        "Corvane::Node",
                                        "Corvane::NodePair",
                                        "Corvane::NodePairWithTag",
                                        "Corvane::Cluster::NodeInformation",
                                        "Corvane::POR::PartialOrderReductionMachine",
                                        "Corvane::Progress",
                                        "Corvane::PrioritiseMachine",
                                        "Corvane::PropertyCounterexample::Reconstructor",
                                        "Corvane::RefinementCounterexample::Reconstructor",
                                        "Corvane::TraceCounterexample::Reconstructor",
                                        "Corvane::TabularEnumeratedMachine",
                                        "Corvane::TraceWatchdogMachine",
                                        "Corvane::WrappedAntiRefinementMachine",
                                        "Corvane::WrappedMachine",
                                        "Corvane::WrappedNodeMapMachine"};
    // The count catches a row lost or added by accident. It would not catch one key replaced by a
    // copy of another, since the total would still be 38.
    ASSERT_EQ(keys.size(), 38u);
    // Four of the 38 keys are left out, so 34 are looked up. An entry must be moved out of this
    // list once its class registers its key, or that key stays unchecked.
    std::vector<std::string> const not_yet_built{"Corvane::ChaseMachine", "Corvane::CounterexampleElidingMachine",
                                                 "Corvane::LazyBufferMachine", "Corvane::PrioritiseMachine"};
    for (std::string const& key : keys) {
        // The match is on the full string. A misspelt entry in the exclusion list would exclude
        // nothing, and the key it was meant for would be looked up after all.
        if (std::find(not_yet_built.begin(), not_yet_built.end(), key) != not_yet_built.end())
            continue;
        // Boost keeps one table of exported keys for the process, and find returns null for a key
        // that is not in it. A hit shows that the key is registered, not which class it leads to;
        // the round trips below show that for some of the classes.
        EXPECT_NE(boost::serialization::extended_type_info::find(key.c_str()), nullptr) << key;
    }
}

// Saved through its base pointer, an object carries its key and loads back as its class.
template <class Base, class Derived>
void expect_round_trip(std::unique_ptr<Base> object, char const* key)
{
    // The smart pointer itself is saved, not the object it points to. Boost writes the key only
    // when it saves through a pointer whose static type differs from the object's real class, so
    // saving the dereferenced object would leave nothing to find.
    std::string const bytes = Testing::save_binary(object);
    // The key lies in the binary archive as plain characters, so a substring search finds it. The
    // search alone is not proof: "Corvane::NodePair" would also be found inside
    // "Corvane::NodePairWithTag". The cast after loading settles the class.
    EXPECT_NE(bytes.find(key), std::string::npos) << key;
    std::unique_ptr<Base> const loaded = Testing::load_binary<std::unique_ptr<Base>>(bytes);
    // Only the class is checked, not the contents. A null result from loading fails here too,
    // because the cast of a null pointer is null.
    EXPECT_NE(dynamic_cast<Derived const*>(loaded.get()), nullptr) << key;
}

// Base is given explicitly in each call, since it cannot be deduced from a unique_ptr to the
// derived class. The argument then converts to a unique_ptr to the base, which is what makes the
// save polymorphic.
TEST(LoadTimeRegistration, ObjectsCarryTheirKeysThroughArchives)
{
    // The 7 is just a value to construct the node with; nothing compares it after loading.
    expect_round_trip<Node, IntNode>(std::make_unique<IntNode>(7), "Corvane::IntNode");
    expect_round_trip<NodePair, NodePairWithTag>(std::make_unique<NodePairWithTag>(IntNode(1), IntNode(2), 3),
                                                 "Corvane::NodePairWithTag");
    expect_round_trip<Progress, BFSProgress>(std::make_unique<BFSProgress>(), "Corvane::BFSProgress");
    using Base = Counterexample::Reconstructor;
    expect_round_trip<Base, TraceCounterexample::Reconstructor>(std::make_unique<TraceCounterexample::Reconstructor>(),
                                                                "Corvane::TraceCounterexample::Reconstructor");
    expect_round_trip<Base, FailureCounterexample::Reconstructor>(
        std::make_unique<FailureCounterexample::Reconstructor>(), "Corvane::FailureCounterexample::Reconstructor");
    expect_round_trip<Base, RefinementDivergenceCounterexample::Reconstructor>(
        std::make_unique<RefinementDivergenceCounterexample::Reconstructor>(),
        "Corvane::RefinementDivergenceCounterexample::Reconstructor");
    expect_round_trip<Base, DeadlockCounterexample::Reconstructor>(
        std::make_unique<DeadlockCounterexample::Reconstructor>(), "Corvane::DeadlockCounterexample::Reconstructor");
    expect_round_trip<Base, DivergenceCounterexample::Reconstructor>(
        std::make_unique<DivergenceCounterexample::Reconstructor>(),
        "Corvane::DivergenceCounterexample::Reconstructor");
}

} // namespace
} // namespace Corvane
