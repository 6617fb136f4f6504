/*
 * Registers options through the static Options interface and checks how they appear and act as
 * command line switches. Parsing goes through Boost.Program_options, and the resulting map is
 * handed to process_command_line_options, which returns an empty string on success or the message
 * of the first refusal. Nothing here removes an option again, so the tests use separate names. An
 * option has to be added before parse or help_text is called, because both build the switch
 * descriptions afresh.
 */
#include "runtime/flag.h"
#include "runtime/options.h"

#include <boost/program_options.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace Corvane {
namespace {

// Takes the arguments without a program name, so the first element is already a switch.
po::variables_map parse(std::vector<std::string> const& arguments)
{
    po::variables_map variables;
    // The parser and its result only point to the description. That temporary lives until the end
    // of this full expression, so parsing and storing have to stay in one statement.
    po::store(po::command_line_parser(arguments).options(Options::setup_command_line_options()).run(), variables);
    po::notify(variables);
    return variables;
}

std::string help_text(std::string const& switch_name)
{
    // Passing false asks for an exact name, so a mere prefix of a switch is not accepted.
    return Options::setup_command_line_options().find(switch_name, false).description();
}

TEST(CommandLineOptions, HelpTexts)
{
    // Dots in an option name become hyphens in its switch, and so do underscores, as
    // help.track_history shows below. Choices are listed in the order given here.
    Options::add_option<Flag>("refinement.storage.file.checksum", Flag::off,
                              "Compute and verify checksums for data that is sent to disk.", {Flag::on, Flag::off}, {},
                              false, false);
    EXPECT_EQ(help_text("refinement-storage-file-checksum"),
              "Compute and verify checksums for data that is sent to disk. Available options:\n    on\n    off\n"
              "Defaults to: off");

    // With an empty description the text still begins with the space that separates it from the
    // list of choices.
    Options::add_option<Flag>("help.track_history", Flag::on, "", {Flag::on, Flag::off}, {}, false, false);
    EXPECT_EQ(help_text("help-track-history"), " Available options:\n    on\n    off\nDefaults to: on");

    // Without choices and with an empty default, nothing is appended to the description.
    Options::add_option<std::string>("help.file.path", "", "Folders.", {}, {}, false, false);
    EXPECT_EQ(help_text("help-file-path"), "Folders.");

    po::options_description const description = Options::setup_command_line_options();
    std::ostringstream printed;
    printed << description;
    EXPECT_TRUE(printed.str().starts_with("Refinement Options:\n")) << printed.str();
    po::option_description const& path = description.find("help-file-path", false);
    // The switch takes exactly one value, so it can be neither given bare nor followed by several.
    EXPECT_EQ(path.semantic()->min_tokens(), 1u);
    EXPECT_EQ(path.semantic()->max_tokens(), 1u);
    EXPECT_FALSE(path.semantic()->is_required());
    EXPECT_FALSE(path.semantic()->is_composing());
}

TEST(CommandLineOptions, AppliesSwitchesInNameOrderUpToTheFirstRefusal)
{
    // A validator returns an empty string to accept and a message to refuse. The text 0 parses but
    // is refused as too small, which gives a different message from text that is no number.
    auto const positive = [](std::string const& text) {
        unsigned int value = 0;
        if (!read_option_text(text, value))
            return std::string("Could not parse the value.");
        return value == 0 ? std::string("Must be greater than 0.") : std::string();
    };
    Options::add_option<unsigned int>("cl.a_workers", 1, "", {}, positive, false, false);
    Options::add_option<Flag>("cl.b.flag", Flag::off, "", {Flag::on, Flag::off}, {}, false, false);
    Options::add_option<std::string>("cl.c.path", "", "", {}, {}, false, false);

    // With no switches there is nothing to apply, and the empty string reports success.
    EXPECT_EQ(Options::process_command_line_options(parse({})), "");

    // Both refuse; only the first in name order is reported, and nothing after it is applied.
    EXPECT_EQ(Options::process_command_line_options(
                  parse({"--cl-c-path=/tmp", "--cl-b-flag", "true", "--cl-a-workers", "0"})),
              "cl-a-workers: Must be greater than 0.");
    // The path came first on the command line, yet it keeps its default: cl-a-workers sorts before
    // it and was refused.
    EXPECT_EQ(Options::value<std::string>("cl.c.path"), "");

    // Switches before the refusal stay applied.
    EXPECT_EQ(
        Options::process_command_line_options(parse({"--cl-a-workers=3", "--cl-b-flag=true", "--cl-c-path=/tmp"})),
        "cl-b-flag: Could not parse the value.");
    // The order is a, b, c: a is applied, b refuses true because only on and off are choices, and
    // c is never reached.
    EXPECT_EQ(Options::value<unsigned int>("cl.a_workers"), 3u);
    EXPECT_EQ(Options::value<std::string>("cl.c.path"), "");

    EXPECT_EQ(Options::process_command_line_options(parse({"--cl-b-flag=on", "--cl-c-path=/tmp"})), "");
    EXPECT_EQ(Options::value<Flag>("cl.b.flag"), Flag::on);
    EXPECT_EQ(Options::value<std::string>("cl.c.path"), "/tmp");
}

TEST(CommandLineOptions, NonTextValueIsABadCast)
{
    Options::add_option<std::string>("cl.typed", "", "", {}, {}, false, false);
    po::variables_map variables;
    // Puts an int into the map by hand, which parse would not do as it stores text. The false
    // marks the value as given, not defaulted.
    variables.insert({"cl-typed", po::variable_value(boost::any(5), false)});
    // The mismatch surfaces as an exception, not as a returned message, since it is no mistake in
    // what the user typed.
    EXPECT_THROW(Options::process_command_line_options(variables), boost::bad_any_cast);
}

} // namespace
} // namespace Corvane
