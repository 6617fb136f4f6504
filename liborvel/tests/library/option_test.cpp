// Options: the list built once, lookup by name, and values read and set
// through the engine's registry.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "orvel/option.h"
#include "runtime/options.h"

namespace Orvel {
namespace {

using Testing::Thrown;
using Testing::thrown_by;

std::vector<std::string> names_of(std::vector<std::shared_ptr<Option>> const& options)
{
    std::vector<std::string> names;
    for (auto const& option : options)
        names.push_back(option->name());
    return names;
}

TEST(Options, TheListHoldsEveryRegisteredOptionInByteOrderAndIsBuiltOnce)
{
    auto const& list = Option::options();
    // Compares addresses: a second call must return the same vector, not an equal one built again.
    EXPECT_EQ(&Option::options(), &list);
    std::vector<std::string> registered;
    for (auto const& entry : Corvane::Options::available_options())
        registered.push_back(entry.first);
    std::vector<std::string> const names = names_of(list);
    // Compares names and order in one step against the registry, so an option that is missing,
    // extra or out of place fails here.
    EXPECT_EQ(names, registered);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Every library underneath registers its own.
    for (char const* name : {"refinement.bfs.workers", "cspm.evaluator_heap_size"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(Options, AnOptionAnswersWhatTheRegistryHolds)
{
    auto const& option = Option::get_option("refinement.explorer.storage.type");
    auto const* record = Corvane::Options::option_information("refinement.explorer.storage.type");
    // ASSERT, because the record is dereferenced below and a null pointer would crash the test
    // program.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(option->name(), "refinement.explorer.storage.type");
    EXPECT_EQ(option->description(), record->description);
    EXPECT_EQ(option->default_value(), record->default_value);
    EXPECT_EQ(option->allowed_values(), record->allowed_values);
    EXPECT_FALSE(option->allowed_values().empty());
    // Holds only while nothing before this in the process has set the option, which is why tests
    // that change an option put it back.
    EXPECT_EQ(option->get(), record->default_value);
}

TEST(Options, UnknownNamesAndLateRegistrationsAreNotFound)
{
    EXPECT_EQ(thrown_by([] { Option::get_option(""); }), (Thrown{"UnknownOptionError", "Unknown option "}));
    // The start of a real name, refinement.bfs.workers, is not enough: lookup takes the whole
    // name.
    EXPECT_EQ(thrown_by([] { Option::get_option("refinement.bfs"); }),
              (Thrown{"UnknownOptionError", "Unknown option refinement.bfs"}));
    // Makes sure the list exists before the registration below, even when this test runs alone;
    // otherwise the new option could still get into it.
    Option::options();
    // Nothing here takes the registration back, so the registry holds one name more than the list
    // from now on. The test that compares the two therefore stands earlier.
    Corvane::Options::add_option<unsigned int>("test.registered_late", 1, "", {}, {}, false, false);
    // Shows that the registry does know the option, so the error below comes from the list having
    // been built already.
    ASSERT_NE(Corvane::Options::option_information("test.registered_late"), nullptr);
    EXPECT_EQ(thrown_by([] { Option::get_option("test.registered_late"); }),
              (Thrown{"UnknownOptionError", "Unknown option test.registered_late"}));
}

TEST(Options, ARefusedValueRaisesAndKeepsTheOldValue)
{
    auto const& workers = Option::get_option("refinement.bfs.workers");
    std::string const before = workers->get();
    // Two kinds of refusal are tried: a number the option does not accept here, and below a word
    // that is not among the allowed values.
    EXPECT_EQ(thrown_by([&] { workers->set("0"); }),
              (Thrown{"DisallowedOptionValueError", "Option refinement.bfs.workers does not allow the value 0"}));
    EXPECT_EQ(workers->get(), before);
    auto const& storage = Option::get_option("refinement.explorer.storage.type");
    EXPECT_EQ(thrown_by([&] { storage->set("Nonsense"); }),
              (Thrown{"DisallowedOptionValueError",
                      "Option refinement.explorer.storage.type does not allow the value Nonsense"}));
}

TEST(Options, AValueReadsAsItsFirstWord)
{
    auto const& path = Option::get_option("refinement.storage.file.path");
    // "a b" is accepted without an error, but reading it back stops at the space and gives "a".
    path->set("a b");
    EXPECT_EQ(path->get(), "a");
    auto const& workers = Option::get_option("refinement.bfs.workers");
    std::string const before = workers->get();
    workers->set("3");
    EXPECT_EQ(workers->get(), "3");
    // Reads the value through the engine's own typed access, which shows that set() changes the
    // registry and not a copy kept in the Option.
    EXPECT_EQ(Corvane::Options::value<unsigned int>("refinement.bfs.workers"), 3u);
    // Options are shared by the whole process, so both are put back for the tests that follow.
    Corvane::Options::reset_value("refinement.storage.file.path");
    workers->set(before);
}

} // namespace
} // namespace Orvel
