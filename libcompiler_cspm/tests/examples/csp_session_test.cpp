// The CSPM session over the real bridge: a new session's tau and tick, a failed load after a good one,
// and non-ASCII texts from the script to the print statements read back.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cspm/csp_event.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

namespace fs = std::filesystem;

TEST(SessionOverTheBridge, ANewSessionHasTauAsEventOneAndTickAsEventTwo)
{
    CSPSession session;
    // Pointers are compared, not names: the session must hold the very event objects the bridge
    // hands out.
    EXPECT_EQ(session.uncompile_event(1).get(), csp_event(cspm_get_tau(session.handle())));
    EXPECT_EQ(session.uncompile_event(2).get(), csp_event(cspm_get_tick(session.handle())));
    // Without this, one handle serving as both tau and tick would satisfy the two checks above.
    EXPECT_NE(cspm_get_tau(session.handle()), cspm_get_tick(session.handle()));
}

TEST(SessionOverTheBridge, AFailedLoadAfterAGoodOneThrowsTheFrontEndsTextAndKeepsTheFirstScript)
{
    // The process id keeps test runs at the same time out of each other's folder.
    fs::path const folder = fs::temp_directory_path() / ("csp_session_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // they are loaded.
    std::ofstream(folder / "good.csp") << "channel a\nP = a -> P\nassert P :[deadlock free]\nprint 1 + 1\n";
    std::ofstream(folder / "bad.csp") << "channel b\nQ = b -> R\n";
    CSPSession session;
    session.load_file((folder / "good.csp").string());
    // Stays empty if nothing is thrown, and then the pattern below fails.
    std::string error;
    try {
        session.load_file((folder / "bad.csp").string());
    } catch (PreFormattedError const& e) {
        error = e.text();
    }
    fs::remove_all(folder);
    // file:line:col-col: message
    EXPECT_TRUE(std::regex_search(error, std::regex(R"(^[^:\n]*bad\.csp:2:\d+-\d+: \S)"))) << error;
    EXPECT_NE(error.find('R'), std::string::npos) << error;
    // The failed script has no assertions or print statements, so a count of 1 for each shows that
    // the first script's were kept.
    EXPECT_EQ(session.assertions().second - session.assertions().first, 1);
    EXPECT_EQ(session.print_statements().second - session.print_statements().first, 1);
    EXPECT_EQ(fs::path(session.loaded_files().first).filename(), "good.csp");
}

TEST(SessionOverTheBridge, NonAsciiTextsStayWholeFromTheScriptToThePrintStatements)
{
    CSPSession session;
    session.load_strings_as_file("main.csp",
                                 {{"main.csp", "include \"lib.csp\"\nprint s ^ \"→\"\n"}, {"lib.csp", "s = \"é\"\n"}});
    auto [first, last] = session.print_statements();
    ASSERT_EQ(last - first, 1);
    // The expression is the source text, not its value, which would join the two strings.
    EXPECT_EQ(first->expression, "s ^ \"→\"");
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
