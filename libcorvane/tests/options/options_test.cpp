/*
 * Exercises the option registry itself with options made up for the purpose: setting by text,
 * typed reads, validation, defaults, registering twice and notifiers. A text passes the option's
 * validator before it is stored, a refusal leaves the earlier value in place, and notifiers run
 * after a successful set. The registry outlives a single test, so the tests use different option
 * names and do not see each other's values.
 */
#include "runtime/flag.h"
#include "runtime/options.h"
#include "storage/compression.h"
#include "storage/storage_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Corvane {
namespace {

// The answer when no custom validator supplies a message of its own.
std::string const refused = "Could not parse the value.";

// Reads the option as type T and writes the result back as text. This gives the readers for all
// value types the same signature, so one table can hold them.
template <typename T>
std::string read_as_text(std::string const& name)
{
    return write_option_text(Options::value<T>(name));
}

// Options of every value type, each row setting one text and reading the value back.
TEST(Options, SetValueValidatesAndReadsBackPerType)
{
    // The two flag options differ only in the allowed list. With a list the text must equal the
    // written form of a listed value, so "true" is refused; without one, whatever reads as a Flag
    // passes, so "true" is accepted and reads back as on.
    Options::add_option<Flag>("t.flag_allowed", Flag::off, "", {Flag::on, Flag::off}, {}, false, false);
    Options::add_option<Flag>("t.flag_free", Flag::off, "", {}, {}, false, false);
    Options::add_option<unsigned int>("t.count", 7, "", {}, {}, false, false);
    Options::add_option<unsigned int>("t.choice", 1, "", {1, 2}, {}, false, false);
    Options::add_option<std::string>("t.text", "", "", {}, {}, false, false);
    Options::add_option<StorageType>("t.storage", StorageType::Default, "", {}, {}, false, false);
    // DefaultHigh and LZ4HC are left out of the list, so a text that names a real compression type
    // can still be refused, as the LZ4HC row shows.
    Options::add_option<Compression::Type>(
        "t.compressor", Compression::Type::Default, "",
        {Compression::Type::None, Compression::Type::Default, Compression::Type::LZ4, Compression::Type::Zip}, {},
        false, false);

    // The message is what set_value must answer, empty for success, and reads_as is the typed
    // value afterwards. For a refused text that is the value from before the row.
    struct Row {
        std::string name;
        std::string text;
        std::string message;
        std::string reads_as;
        std::function<std::string(std::string const&)> read;
    };
    auto const flag = read_as_text<Flag>;
    auto const count = read_as_text<unsigned int>;
    auto const text = read_as_text<std::string>;
    auto const storage = read_as_text<StorageType>;
    auto const compressor = read_as_text<Compression::Type>;
    // The order of the rows matters, because values carry over from one row to the next. The count
    // stays at its default 7 until " 13" is accepted, moves to 14 and back to 13, and the refused
    // texts after that must all leave 13.
    std::vector<Row> const rows{
        {"t.flag_allowed", "on", "", "on", flag},
        {"t.flag_allowed", "true", refused, "on", flag}, // only the allowed texts pass
        {"t.flag_allowed", "off ", refused, "on", flag}, // no surrounding white space
        {"t.flag_allowed", "off", "", "off", flag},
        {"t.flag_free", "true", "", "on", flag},
        {"t.flag_free", "false", "", "off", flag},
        {"t.flag_free", "yes", refused, "off", flag},
        {"t.count", "12abc", refused, "7", count}, // a value is the whole text
        {"t.count", "1e1", refused, "7", count},
        {"t.count", " 13", "", "13", count},
        {"t.count", "14 ", "", "14", count},
        {"t.count", " 13", "", "13", count},
        {"t.count", "abc", refused, "13", count},
        {"t.count", "-1", refused, "13", count}, // no wrap-round to a huge count
        {"t.count", "4294967296", refused, "13", count}, // out of range
        {"t.choice", "2", "", "2", count},
        {"t.choice", "2abc", refused, "2", count}, // allowed texts match in full
        {"t.choice", "3", refused, "2", count},
        {"t.text", "two words", "", "two", text},
        {"t.text", "   ", refused, "two", text},
        {"t.storage", "LSMTree", "", "LSMTree", storage},
        {"t.storage", "lsmtree", refused, "LSMTree", storage},
        {"t.compressor", "LZ4HC", refused, "Default", compressor},
        {"t.compressor", "Zip", "", "Zip", compressor},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name + " = \"" + row.text + "\"");
        EXPECT_EQ(Options::set_value(row.name, row.text), row.message);
        // Checked after refusals too, which shows that a refused text does not disturb the stored
        // value.
        EXPECT_EQ(row.read(row.name), row.reads_as);
    }
    // The stored text stays whole: only the typed read of a text stops at the first blank.
    EXPECT_EQ(Options::value_text("t.text"), "two words");
    // The blank in front is stored as well, although the typed read of the same text gives 13.
    EXPECT_EQ(Options::value_text("t.count"), " 13");
}

TEST(Options, DefaultsResetAndReRegistration)
{
    // The returned object looks its value up in the registry at each read. It therefore follows
    // later sets and resets, and it still works after the name is registered again below.
    Option<unsigned int> const workers =
        Options::add_option<unsigned int>("t.workers", 4, "Workers.", {}, {}, false, false);
    EXPECT_EQ(workers.value(), 4u);
    // The record keeps the default as text, whatever the value type.
    EXPECT_EQ(Options::option_information("t.workers")->default_value, "4");
    EXPECT_EQ(Options::set_value("t.workers", "9"), "");
    EXPECT_EQ(Options::value(workers), 9u);
    Options::reset_value("t.workers");
    EXPECT_EQ(workers.value(), 4u);

    // A second registration replaces the record but keeps a value set before.
    EXPECT_EQ(Options::set_value("t.workers", "9"), "");
    // Looks at the text alone: a leading 0 is refused and anything else passes.
    auto const positive = [](std::string const& text) {
        return text.starts_with("0") ? std::string("Must be greater than 0.") : std::string();
    };
    // Changes the default, description, allowed list, validator and reload mark at once, so that a
    // part left over from the first registration would show.
    Options::add_option<unsigned int>("t.workers", 2, "Other.", {5, 9}, positive, true, false);
    Options::OptionInformation const* information = Options::option_information("t.workers");
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->description, "Other.");
    EXPECT_EQ(information->default_value, "2");
    EXPECT_EQ(information->allowed_values, (std::vector<std::string>{"5", "9"}));
    EXPECT_TRUE(information->requires_reload);
    // Still the 9 set before, not the new default 2.
    EXPECT_EQ(workers.value(), 9u);
    // The text 0 is also missing from the allowed list, but the answer is the custom validator's
    // message rather than the general one.
    EXPECT_EQ(Options::set_value("t.workers", "0"), "Must be greater than 0.");
    EXPECT_EQ(Options::available_options().count("t.workers"), 1u);
}

// Setting the value that is already there still notifies; a refused set and a reset do not. That
// is why five calls leave only two rounds in the list of what was seen.
TEST(Options, NotifiersRunOnEverySuccessfulSetOnly)
{
    Options::add_option<std::string>("t.watched", "a", "", {"a", "b"}, {}, false, false);
    Options::add_option<std::string>("t.other", "a", "", {}, {}, false, false);
    std::vector<std::string> seen;
    // Reading the option inside the notifier shows that the new value is stored before notifiers
    // run: the entry is "first:b", not "first:a".
    unsigned int const first = Options::add_notifier(
        "t.watched", [&] { seen.push_back("first:" + Options::value<std::string>("t.watched")); });
    unsigned int const second = Options::add_notifier("t.watched", [&] { seen.push_back("second"); });
    Options::add_notifier("t.other", [&] { seen.push_back("other"); });

    EXPECT_EQ(Options::set_value("t.watched", "b"), "");
    EXPECT_EQ(Options::set_value("t.watched", "b"), "");
    EXPECT_EQ(Options::set_value("t.watched", "c"), refused);
    Options::reset_value("t.watched");
    // Notifiers of one option run in the order they were added, and the one on t.other stays
    // silent.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:b", "second", "first:b", "second"}));

    seen.clear();
    Options::remove_notifier(first);
    unsigned int const third = Options::add_notifier("t.watched", [&] { seen.push_back("third"); });
    EXPECT_GT(second, first);
    // The notifier on t.other was added after the second one and took a number too, so numbers
    // come from one count for all options. The number freed by removing the first notifier is not
    // handed out again.
    EXPECT_GT(third, second + 1);
    EXPECT_EQ(Options::set_value("t.watched", "a"), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "third"}));
}

TEST(Options, ValidatorSeesTheRegistryAsItIsWhenChecking)
{
    // The default validator reads the allowed list at check time, and a custom
    // validator may read other options.
    Options::add_option<unsigned int>("t.limit", 10, "", {}, {}, false, false);
    Options::add_option<unsigned int>(
        "t.bounded", 1, "", {},
        [](std::string const& text) {
            // The validator gets the raw text, so it has to read the number itself before it can
            // compare it.
            unsigned int value = 0;
            read_option_text(text, value);
            return value > Options::value<unsigned int>("t.limit") ? std::string("Too large.") : std::string();
        },
        false, false);
    // The same text 11 fails against a limit of 10 and passes once the limit is 20, without
    // registering t.bounded again.
    EXPECT_EQ(Options::set_value("t.bounded", "11"), "Too large.");
    EXPECT_EQ(Options::set_value("t.limit", "20"), "");
    EXPECT_EQ(Options::set_value("t.bounded", "11"), "");
}

TEST(Options, UnregisteredNames)
{
    EXPECT_EQ(Options::option_information("t.missing"), nullptr);
    // This is the exception that calling an empty std::function throws: an unknown name has no
    // validator to call.
    EXPECT_THROW(Options::set_value("t.missing", "1"), std::bad_function_call);
    // Resetting an unknown name is allowed and must not create a record for it, which the next
    // line checks.
    Options::reset_value("t.missing");
    EXPECT_EQ(Options::option_information("t.missing"), nullptr);
}

} // namespace
} // namespace Corvane
