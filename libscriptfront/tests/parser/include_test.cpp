#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>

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
    // A regular file whose reading fails (this one at its first byte) is not read as an empty script.
    text = errorText([] { parseFile("/proc/self/mem"); });
    EXPECT_NE(text.find("cannot read /proc/self/mem: Input/output error"), std::string::npos) << text;
}

// Scripts given in memory (an archive's) read nothing else: neither an absolute path nor one
// through ".." reaches the file system, and the error shows nothing of what is there.
TEST(Includes, ScriptsInMemoryReadOnlyTheFilesGiven)
{
    std::string const main = dir + "x/m.csp"; // only in memory; its folder's parent holds b.csp
    for (std::string const& target : {dir + "b.csp", std::string("../b.csp"), std::string("/dev/zero")}) {
        std::string const include = "include \"" + target + "\"";
        std::string text = errorText([&] { parseStringsAsFile(main, {{main, include + "\nP = STOP"}}); });
        EXPECT_EQ(text.rfind(main + ":1:1-" + std::to_string(include.size()) + ": cannot find the included file \"" +
                                 target + "\" among the files given (looked for ",
                             0),
                  0u)
            << text;
        EXPECT_EQ(text.find("B = STOP"), std::string::npos) << text;
    }
    std::string text = errorText([&] { parseStringsAsFile(dir + "b.csp", {}); });
    EXPECT_EQ(text, "cannot read " + dir + "b.csp: it is not among the files given");
    // Within the files given, ".." and absolute names are found as they were recorded.
    ParsedScript script = parseStringsAsFile(
        "/p/q/main.csp", {{"/p/q/main.csp", "include \"../lib.csp\"\n"}, {"/p/lib.csp", "L = STOP\n"}});
    EXPECT_EQ(script.filesRead, (std::vector<std::string>{"/p/q/main.csp", "/p/lib.csp"}));
}

TEST(Includes, AScriptWithErrorsDependsOnTheFilesReadUpToTheError)
{
    // A fix of the included file may mend the script, so the included file counts too.
    errorText([] { parseFile(dir + "broken_include.csp"); });
    EXPECT_EQ(filesRequiredByFile(dir + "broken_include.csp"),
              (std::vector<std::string>{dir + "broken_include.csp", dir + "broken.csp"}));
    EXPECT_EQ(filesRequiredByFile(dir + "missing.csp"), std::vector<std::string>{dir + "missing.csp"});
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

// A scratch directory of the test's own, removed at its end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "scriptfront-include-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch directory");
        path_ = pattern + "/";
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(Includes, FilesPastTheSizeLimitAreRefusedUnread)
{
    ScratchDirectory scratch;
    // A sparse file: its size is past the limit, though it takes no room and is never read.
    std::string const big = scratch.path() + "big.csp";
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t(256) << 20) + 1), 0);
    ::close(fd);
    std::ofstream(scratch.path() + "main.csp") << "P = STOP\ninclude \"big.csp\"\n";
    std::string text = errorText([&] { parseFile(big); });
    EXPECT_NE(text.find("cannot read " + big + ": is larger than 256 MB"), std::string::npos) << text;
    text = errorText([&] { parseFile(scratch.path() + "main.csp"); });
    EXPECT_NE(text.find("main.csp:2:1-17: cannot read the included file " + big + ": is larger than 256 MB"),
              std::string::npos)
        << text;
}

TEST(Includes, RunningOutOfMemoryDuringALoadIsAnErrorOfTheLoad)
{
    ScratchDirectory scratch;
    std::ofstream(scratch.path() + "main.csp") << "P = STOP\ninclude \"other.csp\"\n";
    std::ofstream(scratch.path() + "other.csp") << "Q = STOP\n";
    // Allocation fails as the included file is read: the load fails with an error, and the next one
    // is whole.
    scriptFileReadHook = [](const std::string& name) {
        if (name.ends_with("other.csp"))
            throw std::bad_alloc();
    };
    std::string text = errorText([&] { parseFile(scratch.path() + "main.csp"); });
    scriptFileReadHook = nullptr;
    EXPECT_EQ(text, "Out of memory while reading the script");
    EXPECT_EQ(parseFile(scratch.path() + "main.csp").decls.size(), 2u);
}

} // namespace
