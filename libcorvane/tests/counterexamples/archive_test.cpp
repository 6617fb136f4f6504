/*
 * Checks that counterexample reconstructors survive a Boost archive. Each concrete reconstructor
 * is saved through a base class pointer, loaded again, and both copies rebuild a counterexample
 * from the same fixed paths and small machines. The two results are turned into text and compared,
 * so a field lost on the way shows up as a difference if it affects that text. Archives cut short
 * must throw, and the keys of the abstract classes are checked on their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "../support/binary_archive.h"
#include "counterexample_fixtures.h"
#include "lts/node_pair.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/explorer.h"

namespace Corvane::Testing {
namespace {

using ReconstructorPtr = std::unique_ptr<Counterexample::Reconstructor>;

// Answers every path request with a fixed path, as an explorer would after a search.
class FixedPaths : public NodePathReconstructor, public NodePairPathReconstructor {
public:
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_to_node(Node const&, std::vector<std::unique_ptr<Node>>*,
                                                                     Canceller*) const override
    {
        // The requested node is ignored. The path 0, 1 suits the cases below because they all ask
        // about node 1, and each machine has an a step from 0 to 1.
        return std::make_unique<std::vector<std::unique_ptr<Node>>>(nodes({0, 1}));
    }

    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(NodePair const&,
                                                                              std::vector<std::unique_ptr<Node>>*,
                                                                              Canceller*) const override
    {
        auto path = std::make_unique<std::vector<std::unique_ptr<NodePair>>>();
        path->push_back(std::make_unique<NodePair>(IntNode(0), IntNode(0)));
        path->push_back(std::make_unique<NodePair>(IntNode(1), IntNode(1)));
        return path;
    }
};

std::string describe(Behaviour const& behaviour)
{
    std::string text = std::to_string(static_cast<unsigned int>(behaviour.type())) + " [" +
                       states_text(behaviour.node_path()) + "] [" + events_text(behaviour.trace()) + "]";
    // These are separate tests and not a chain, so a behaviour that matches several of the classes
    // gets the text of each.
    if (auto const* trace = dynamic_cast<TraceBehaviour const*>(&behaviour))
        text += " event " + std::to_string(trace->event());
    if (auto const* acceptance = dynamic_cast<MinAcceptanceBehaviour const*>(&behaviour))
        for (unsigned int event : acceptance->min_acceptance())
            text += " accepts " + std::to_string(event);
    if (auto const* loop = dynamic_cast<LoopBehaviour const*>(&behaviour))
        text += " loop " + std::to_string(loop->loop_start_index());
    return text;
}

std::string describe(Counterexample const& counterexample)
{
    std::string text = std::to_string(counterexample.type()) + ": ";
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample))
        return text + describe(property->behaviour());
    // A cast to a reference throws std::bad_cast when the type does not fit, so a counterexample
    // of neither kind fails the test instead of being described wrongly.
    auto const& violation = dynamic_cast<SpecificationViolationCounterexample const&>(counterexample);
    return text + describe(violation.specification_behaviour()) + " / " +
           describe(violation.implementation_behaviour());
}

// The SPEC side does a then c forever; the implementation a then b
// forever, and where it diverges it also cycles 1 -tau-> 2 -tau-> 1.
std::string rebuilt(Counterexample::Reconstructor const& reconstructor, bool divergent)
{
    // The machines are built on the first call and shared by later ones. After a, in state 1, the
    // specification offers only c and the implementation b, which gives the trace and failure
    // cases their difference; the TAU cycle exists only in the diverging machine.
    static MachinePtr const specification = finalised({{0, a, 1}, {1, c, 1}});
    static MachinePtr const stable = finalised({{0, a, 1}, {1, b, 1}});
    static MachinePtr const diverging = finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 1}, {1, b, 1}});
    MachinePtr const& implementation = divergent ? diverging : stable;
    FixedPaths paths;
    std::unique_ptr<Counterexample> counterexample;
    // A property concerns the implementation alone, while a refinement counterexample needs the
    // specification as well, so the two kinds have different reconstruct calls.
    if (auto const* property = dynamic_cast<PropertyCounterexample::Reconstructor const*>(&reconstructor))
        counterexample = property->reconstruct(paths, implementation, nullptr);
    else
        counterexample = dynamic_cast<RefinementCounterexample::Reconstructor const&>(reconstructor)
                             .reconstruct(paths, specification, implementation, nullptr);
    // The text "none" cannot be mistaken for a description, since those begin with the type
    // number.
    return counterexample == nullptr ? "none" : describe(*counterexample);
}

TEST(ReconstructorArchive, EveryClassTravelsUnderItsKeyAndRebuildsTheSameCounterexample)
{
    NodePair const pair(IntNode(1), IntNode(1));
    struct Case {
        char const* key;
        // A function that makes the reconstructor, because the table is const and a unique_ptr
        // could not be moved out of it.
        std::function<ReconstructorPtr()> make;
        bool divergent = false;
    };
    Case const cases[] = {
        {"Corvane::DeadlockCounterexample::Reconstructor",
         [] { return std::make_unique<DeadlockCounterexample::Reconstructor>(IntNode(1)); }},
        {"Corvane::DivergenceCounterexample::Reconstructor",
         [] {
             // The loop 1, 2, 1 follows the two TAU steps and ends where it began, so this case
             // needs the diverging machine.
             return std::make_unique<DivergenceCounterexample::Reconstructor>(nodes({1, 2, 1}), IntNode(1));
         },
         true},
        {"Corvane::TraceCounterexample::Reconstructor",
         [&] { return std::make_unique<TraceCounterexample::Reconstructor>(pair); }},
        {"Corvane::FailureCounterexample::Reconstructor",
         [&] { return std::make_unique<FailureCounterexample::Reconstructor>(pair); }},
        {"Corvane::RefinementDivergenceCounterexample::Reconstructor",
         [&] {
             return std::make_unique<RefinementDivergenceCounterexample::Reconstructor>(nodes({1, 2, 1}), pair);
         },
         true},
    };
    for (Case const& test : cases) {
        ReconstructorPtr const original = test.make();
        // The static type is the base class pointer, so Boost writes the key of the actual class
        // into the archive and uses it on loading to create the right object. Renaming a key makes
        // archives written under the old one unreadable.
        std::string const bytes = Testing::save_binary(original);
        EXPECT_NE(bytes.find(test.key), std::string::npos) << test.key;
        ReconstructorPtr const loaded = Testing::load_binary<ReconstructorPtr>(bytes);
        ASSERT_NE(loaded, nullptr) << test.key;
        std::string const expected = rebuilt(*original, test.divergent);
        // Without this check, two failed rebuilds would both give "none" and compare as equal.
        EXPECT_NE(expected, "none") << test.key;
        EXPECT_EQ(rebuilt(*loaded, test.divergent), expected) << test.key;

        // One cut falls in the middle and the other removes just the last byte, so even an archive
        // that is almost complete has to be refused.
        for (std::size_t length : {bytes.size() / 2, bytes.size() - 1}) {
            Testing::IgnoreLeaks ignore;
            EXPECT_THROW(Testing::load_binary<ReconstructorPtr>(bytes.substr(0, length)),
                         boost::archive::archive_exception)
                << test.key << " cut at " << length;
        }
    }
}

TEST(ReconstructorArchive, AbstractClassesHaveTheirKeys)
{
    // No object can have an abstract class as its actual type, so the round trip above never looks
    // for these keys, and they are read from the registration directly.
    EXPECT_STREQ(boost::serialization::guid<Counterexample::Reconstructor>(), "Corvane::Counterexample::Reconstructor");
    EXPECT_STREQ(boost::serialization::guid<PropertyCounterexample::Reconstructor>(),
                 "Corvane::PropertyCounterexample::Reconstructor");
    EXPECT_STREQ(boost::serialization::guid<RefinementCounterexample::Reconstructor>(),
                 "Corvane::RefinementCounterexample::Reconstructor");
}

} // namespace
} // namespace Corvane::Testing
