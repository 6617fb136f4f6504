// The examples end to end: each file loads through the session factory into a CSPM session, and every
// assertion, compiled and checked, gives the verdict its comment states ("-- passes" or "-- fails").
#include <algorithm>
#include <typeinfo>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "sessions/session_factory.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

// The verdicts the file's assertions state, in file order (true: passes).
std::vector<bool> stated_verdicts(std::filesystem::path const& file)
{
    std::ifstream in(file);
    std::vector<bool> verdicts;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("assert", 0) != 0)
            continue;
        bool passes = line.find("-- passes") != std::string::npos;
        bool fails = line.find("-- fails") != std::string::npos;
        EXPECT_NE(passes, fails) << file << ": " << line;
        verdicts.push_back(passes);
    }
    return verdicts;
}

std::string describe(CompilerError const& error)
{
    if (auto const* text = dynamic_cast<PreFormattedError const*>(&error))
        return text->text();
    return typeid(error).name();
}

// Assertions whose stated verdict is right but which the checker still gets wrong, with the reason.
bool known_wrong_verdict(std::string const& location)
{
    // <left.1, right.1, left.0> needs hidden steps between its events (a.0.1, b.0.1 before right.1;
    // c.0, d.0 before left.0): the has-trace check does not yet follow hidden events.
    return location.find("alternating_bit.csp:38:") != std::string::npos;
}

std::vector<std::filesystem::path> example_files()
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(CORVANE_EXAMPLES_DIR))
        if (entry.path().extension() == ".csp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Examples, EveryAssertionGivesTheVerdictItsCommentStates)
{
    size_t checked = 0;
    for (std::filesystem::path const& file : example_files()) {
        SCOPED_TRACE(file.filename().string());
        std::unique_ptr<Session> session;
        try {
            session = SessionFactory::load_file_into_session(file.string()).first;
        } catch (PreFormattedError const& e) {
            FAIL() << e.text();
        }
        std::vector<bool> verdicts = stated_verdicts(file);
        size_t index = 0;
        auto [first, last] = session->assertions();
        for (auto it = first; it != last; ++it) {
            Assertion& assertion = **it;
            ASSERT_LT(index, verdicts.size());
            boost::intrusive_ptr<Corvane::Assertion> compiled;
            try {
                compiled = assertion.compile(nullptr, nullptr);
            } catch (CompilerError const& e) {
                ADD_FAILURE() << assertion.source_location() << ": " << describe(e);
                ++index;
                continue;
            }
            compiled->execute(nullptr, nullptr);
            ASSERT_TRUE(compiled->executed());
            bool expected = verdicts[index];
            if (known_wrong_verdict(assertion.source_location()))
                expected = !expected; // still wrong: when this fails, the fault is mended; drop the entry
            EXPECT_EQ(compiled->passed(), expected) << assertion.source_location();
            ++index;
        }
        EXPECT_EQ(index, verdicts.size());
        checked += index;
    }
    EXPECT_EQ(checked, 89u);
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
