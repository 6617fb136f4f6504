#include <gtest/gtest.h>

#include <functional>

#include "scriptfront/syntax/parser.h"

using namespace ScriptFront;

namespace {

const std::string dir = std::string(SCRIPTFRONT_FIXTURES_DIR) + "/includes/";

std::string errorText(const std::function<void()>& body)
{
    try {
        body();
    } catch (const FrontEndError& error) {
        EXPECT_FALSE(error.isPanic());
        return error.text();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(Includes, AFileIncludedTwiceIsReadOnce)
{
    ParsedScript script = parseFile(dir + "a.csp");
    EXPECT_EQ(script.filesRead, (std::vector<std::string>{dir + "a.csp", dir + "b.csp"}));
    ASSERT_EQ(script.decls.size(), 2u); // B = STOP, then A = B
    EXPECT_EQ(script.decls[0]->span.fileName(), dir + "b.csp");
    EXPECT_EQ(filesRequiredByFile(dir + "a.csp"), script.filesRead);
}

TEST(Includes, ACycleIsAnErrorNamingTheFiles)
{
    std::string text = errorText([] { parseFile(dir + "cycle1.csp"); });
    EXPECT_NE(text.find(dir + "cycle2.csp:1:1-20: include cycle: " + dir + "cycle1.csp includes " + dir +
                        "cycle2.csp includes " + dir + "cycle1.csp"),
              std::string::npos)
        << text;
}

TEST(Includes, AMissingIncludeIsAnErrorAtTheInclude)
{
    std::string text = errorText([] { parseFile(dir + "missing.csp"); });
    EXPECT_EQ(text.rfind(dir + "missing.csp:2:1-21: cannot find the included file \"nowhere.csp\"", 0), 0u) << text;
}

TEST(Includes, UnreadableFilesFailWithTheFrontEndError)
{
    std::string text = errorText([] { filesRequiredByFile(dir + "absent.csp"); });
    EXPECT_NE(text.find("cannot read " + dir + "absent.csp"), std::string::npos) << text;
    errorText([] { filesRequiredByFile(dir); });
    // Devices would be read for ever: only regular files are read, as scripts or included.
    text = errorText([] { parseFile("/dev/zero"); });
    EXPECT_NE(text.find("cannot read /dev/zero: is not a regular file"), std::string::npos) << text;
    text = errorText([] { parseStringsAsFile("m.csp", {{"m.csp", "include \"/dev/zero\"\nP = STOP"}}); });
    EXPECT_NE(text.find("m.csp:1:1-19: cannot read the included file /dev/zero: is not a regular file"),
              std::string::npos)
        << text;
}

TEST(Includes, RootDirectoryComesBeforeTheIncludingFilesDirectory)
{
    // In memory: main.csp in the root includes sub/x.csp, which includes "lib.csp": the root's lib.csp
    // wins over sub/lib.csp; "other.csp" exists only next to sub/x.csp.
    ParsedScript script = parseStringsAsFile("main.csp", {{"main.csp", "include \"sub/x.csp\"\n"},
                                                          {"sub/x.csp", "include \"lib.csp\"\ninclude \"other.csp\"\n"},
                                                          {"lib.csp", "ROOT = STOP\n"},
                                                          {"sub/lib.csp", "LOCAL = STOP\n"},
                                                          {"sub/other.csp", "OTHER = STOP\n"}});
    EXPECT_EQ(script.filesRead, (std::vector<std::string>{"main.csp", "sub/x.csp", "lib.csp", "sub/other.csp"}));
}

TEST(Includes, Latin1AndCrLfFilesAreRead)
{
    std::string latin1 = "-- caf\xE9\r\nP = a -> STOP\r\n\r\nQ = P\r\n";
    ParsedScript script = parseStringsAsFile("l.csp", {{"l.csp", latin1}});
    ASSERT_EQ(script.decls.size(), 2u);
    EXPECT_EQ(script.decls[1]->span.toString(), "l.csp:4:1-5");
    EXPECT_EQ(decodeSourceText("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(decodeSourceText("caf\xE9"), "caf\xC3\xA9");
}

} // namespace
