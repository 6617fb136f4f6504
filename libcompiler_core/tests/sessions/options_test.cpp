/*
 * Checks the compiler options both by registered name, through the Options functions, and through
 * the typed handles whose value() gives the current setting. A setting made by name has to show up
 * in the handle, and refused text has to leave the earlier setting alone. Settings outlast a
 * single test, so the tests that change one reset it at the end, and the test of the defaults
 * depends on that.
 */
#include <boost/program_options.hpp>
#include <gtest/gtest.h>

#include "options/compiler_options.h"

namespace Corvane::ProcessCompiler {
namespace {

// What set_value returns for text it does not accept. Success is an empty string.
std::string const refused = "Could not parse the value.";

TEST(CompilerOptions, RegisteredWithTheirDescriptionsDefaultsAndAllowedValues)
{
    struct Row {
        std::string name;
        std::string default_value;
        std::vector<std::string> allowed;
        std::string description;
    };
    std::vector<Row> const rows{
        {"compiler.reuse_machines", "on", {"off", "on"}, "If enabled compiled machines will be reused."},
        {"compiler.check_for_immediate_recursions",
         "on",
         {"off", "on"},
         "If set, the compiler checks for invalid recursions of the form P = P [] Q."},
        {"compiler.leaf_compression",
         "sbisim",
         {"none", "normal", "sbisim", "wbisim", "dbisim"},
         "The compression to use on high-level leaf machines."},
        {"compiler.recursive_high_level",
         "on",
         {"off", "on"},
         "Allows recursive high-level compilation to be disabled."},
    };
    // Compared with the rows by index, so both lists must keep the same order.
    std::vector<std::string> const handles{reuse_machines_option.name(), check_for_immediate_recursions_option.name(),
                                           leaf_compression_option.name(), recursive_high_level_option.name()};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row const& row = rows[i];
        EXPECT_EQ(handles[i], row.name);
        Options::OptionInformation const* information = Options::option_information(row.name);
        ASSERT_NE(information, nullptr) << row.name;
        EXPECT_EQ(information->default_value, row.default_value) << row.name;
        EXPECT_EQ(information->allowed_values, row.allowed) << row.name;
        EXPECT_EQ(information->description, row.description) << row.name;
        EXPECT_FALSE(information->requires_reload || information->requires_restart) << row.name;
    }
}

TEST(CompilerOptions, HelpTextsRenderAsTheRegistryRendersThem)
{
    boost::program_options::options_description const description = Options::setup_command_line_options();
    // Passing false asks for an exact match of the switch name. The switch is the registered name
    // with its dot and underscores turned into hyphens.
    auto const help = [&](std::string const& switch_name) {
        return description.find(switch_name, false).description();
    };
    EXPECT_EQ(help("compiler-leaf-compression"),
              "The compression to use on high-level leaf machines. Available options:\n    none\n    normal\n"
              "    sbisim\n    wbisim\n    dbisim\nDefaults to: sbisim");
    EXPECT_EQ(help("compiler-reuse-machines"),
              "If enabled compiled machines will be reused. Available options:\n    off\n    on\nDefaults to: on");
}

TEST(CompilerOptions, UnsetOptionsReadAsTheirDefaults)
{
    // Compared by pointer: the default has to read as the shared instance itself.
    EXPECT_EQ(leaf_compression_option.value(), StrongBisimulate());
    EXPECT_EQ(reuse_machines_option.value(), Flag::on);
    EXPECT_EQ(check_for_immediate_recursions_option.value(), Flag::on);
    EXPECT_EQ(recursive_high_level_option.value(), Flag::on);
}

TEST(CompilerOptions, LeafCompressionAcceptsOnlyItsAllowedWords)
{
    struct Row {
        std::string text;
        std::string message;
        CompressionPtr value; // what it reads as afterwards
    };
    // The rows run in order and each builds on the one before. After "dbisim" is set, four texts
    // are refused (an unknown word, trailing text, the wrong case and no text) and the option must
    // still read as DelayBisimulate after each. "none" is a valid word and reads as a null
    // pointer.
    std::vector<Row> const rows{
        {"none", "", nullptr},
        {"dbisim", "", DelayBisimulate()},
        {"foo", refused, DelayBisimulate()},
        {"sbisim x", refused, DelayBisimulate()},
        {"SBISIM", refused, DelayBisimulate()},
        {"", refused, DelayBisimulate()},
        {"normal", "", Normalise()},
        {"wbisim", "", WeakBisimulate()},
        {"sbisim", "", StrongBisimulate()},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(Options::set_value("compiler.leaf_compression", row.text), row.message) << row.text;
        EXPECT_EQ(leaf_compression_option.value(), row.value) << row.text;
    }
    // Removes the explicit setting so that other tests find the option unset.
    Options::reset_value("compiler.leaf_compression");
}

TEST(CompilerOptions, CompressionTextForm)
{
    EXPECT_EQ(write_option_text(Normalise()), "normal");
    EXPECT_EQ(write_option_text(CompressionPtr()), "none");
    // Determinise is not among the allowed words, so it has no text form here and "deter" is not
    // read back either, although its to_string gives that word.
    EXPECT_EQ(write_option_text(Determinise()), "");
    CompressionPtr read;
    // Leading blanks are skipped, whereas trailing text is refused, as the "sbisim x" row shows.
    EXPECT_TRUE(read_option_text(" normal", read));
    EXPECT_EQ(read, Normalise());
    EXPECT_FALSE(read_option_text("deter", read));
}

TEST(CompilerOptions, FlagsReadAsTheRegistryReadsFlags)
{
    // The refused word comes first, so the change to off below shows that the option still accepts
    // a valid word afterwards.
    EXPECT_EQ(Options::set_value("compiler.reuse_machines", "maybe"), refused);
    EXPECT_EQ(Options::set_value("compiler.reuse_machines", "off"), "");
    EXPECT_EQ(reuse_machines_option.value(), Flag::off);
    Options::reset_value("compiler.reuse_machines");
}

} // namespace
} // namespace Corvane::ProcessCompiler
