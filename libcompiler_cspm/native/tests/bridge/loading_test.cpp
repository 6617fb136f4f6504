// Loading through the bridge: examples, paths and includes, failures that keep the previous script,
// per-thread handles, the stored error and the warnings.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bridge_fixture.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

namespace fs = std::filesystem;

// The line of a location "file:line:col-col".
int lineOf(const std::string& location)
{
    // Searching from the end keeps colons in the path out of it: for "a.csp:12:3-7" end is 8,
    // start is 5, and the two characters between them are "12".
    size_t end = location.rfind(':');
    size_t start = location.rfind(':', end - 1);
    return std::stoi(location.substr(start + 1, end - start - 1));
}

class Loading : public ::testing::Test {
protected:
    void SetUp() override { StandIns::instance().reset(); }
};

// A temporary folder with files, left as the working directory was.
class TemporaryFolder {
public:
    // The process id keeps test programs that run at the same time apart. Two of these folders
    // alive in one process would share a path, so a test holds one at a time.
    TemporaryFolder() : path_(fs::temp_directory_path() / ("bridge_test_" + std::to_string(::getpid())))
    {
        fs::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        // The tests make this folder the working directory, so the old one is restored before the
        // removal; otherwise later tests would run in a directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    void write(const std::string& name, const std::string& text)
    {
        // For "dir/a.csp" this makes "dir"; for a plain name the parent is the folder itself,
        // which already exists, and the call changes nothing.
        fs::create_directories((path_ / name).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a test loads it.
        std::ofstream(path_ / name) << text;
    }
    const fs::path& path() const { return path_; }

private:
    // Taken when the object is constructed, so a test must create the folder before it changes the
    // working directory.
    fs::path previous_ = fs::current_path();
    fs::path path_;
};

TEST_F(Loading, EveryExampleLoadsWithItsAssertionsAndPrintStatementsInFileOrder)
{
    struct Case {
        const char* file;
        size_t assertions;
        size_t prints;
    };
    // The counts are tied to the example scripts: adding or removing an assertion or print
    // statement there means changing the row here.
    for (const Case& c :
         {Case{"alternating_bit.csp", 6, 0}, Case{"bounded_buffer.csp", 11, 0}, Case{"compression_renaming.csp", 41, 0},
          Case{"datatypes_functions.csp", 5, 45}, Case{"dining_philosophers.csp", 9, 0},
          Case{"mutual_exclusion.csp", 5, 0}, Case{"token_ring.csp", 7, 0}, Case{"towers_of_hanoi.csp", 5, 0}}) {
        SCOPED_TRACE(c.file);
        BridgeSession session;
        std::vector<std::string> files;
        ASSERT_EQ(session.loadFile(examplePath(c.file), &files), 0u) << session.error();
        EXPECT_FALSE(files.empty());
        std::vector<StandInAssertion*> assertions = session.assertions();
        ASSERT_EQ(assertions.size(), c.assertions);
        // Lines count from 1, so 0 lets the first assertion pass. The comparison is strict, so two
        // assertions on the same line would fail it.
        int line = 0;
        for (StandInAssertion* assertion : assertions) {
            int next = lineOf(assertion->location);
            EXPECT_GT(next, line) << assertion->location;
            line = next;
        }
        std::vector<std::string> prints = session.printStatements();
        EXPECT_EQ(prints.size(), c.prints);
    }
}

TEST_F(Loading, PrintStatementsComeInFileOrderWithTheirLocations)
{
    BridgeSession session;
    ASSERT_EQ(session.loadString("x = 1\nprint x + 1\nprint \"é → ok\"\n"), 0u) << session.error();
    std::vector<std::string> prints = session.printStatements();
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_NE(prints[0].find(":2:"), std::string::npos) << prints[0];
    EXPECT_NE(prints[0].find(": x + 1"), std::string::npos) << prints[0];
    EXPECT_NE(prints[1].find(": \"é → ok\""), std::string::npos) << prints[1];
}

TEST_F(Loading, NonAsciiTextsLoadedFromStringsStayWhole)
{
    BridgeSession session;
    std::u32string name = utf32("main.csp"), text = utf32("s = \"é→\"\nprint s\nprint \"→\"\n");
    // The arrays hold pointers into name and text, so those strings must stay alive and unchanged
    // until the load returns.
    const cspm_char* names[] = {name.c_str()};
    const cspm_char* texts[] = {text.c_str()};
    ASSERT_EQ(cspm_session_load_file_from_strings(session.handle(), name.c_str(), 1, names, texts), 0u)
        << session.error();
    std::vector<std::string> prints = session.printStatements();
    ASSERT_EQ(prints.size(), 2u);
    // In UTF-8 the arrow takes three bytes and each quote one, so the last five bytes are the
    // whole quoted text.
    EXPECT_EQ(prints[1].substr(prints[1].size() - 5), "\"→\"");
}

TEST_F(Loading, AFailedLoadKeepsThePreviousScriptAndStoresTheFrontEndsText)
{
    BridgeSession session;
    ASSERT_EQ(session.loadString("channel a\nP = a -> P\nassert P :[deadlock free]\n"), 0u);
    EXPECT_EQ(session.printStatements().size(), 0u);
    EXPECT_EQ(session.loadString("Q = a -> R\n"), 1u);
    std::string error = session.error();
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    EXPECT_NE(error.find("R"), std::string::npos) << error;
    // The one assertion left is that of the first script, as the rejected text has none.
    EXPECT_EQ(session.assertions().size(), 1u);
    EXPECT_EQ(session.loadString("channel b\nP2 = b -> P2\n"), 0u) << session.error();
}

TEST_F(Loading, AThreadHandleSeesTheLoadsMadeBeforeIt)
{
    BridgeSession session;
    // One handle is made on each side of the load, to show that a thread handle keeps the script
    // that was current when it was made.
    cspm_handle before = cspm_session_new_threaded(session.handle());
    ASSERT_EQ(session.loadString("channel a\nP = a -> P\nassert P :[deadlock free]\n"), 0u);
    cspm_handle after = cspm_session_new_threaded(session.handle());
    // The caller owns what comes back: each assertion is released through csp_assertion_free, then
    // the array with std::free. The count is read before that and returned.
    auto count = [&](cspm_handle handle) {
        void** array = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(cspm_session_file_get_assertions(handle, nullptr, &array, &n), 0u);
        for (uint32_t i = 0; i < n; ++i)
            csp_assertion_free(array[i]);
        std::free(array);
        return n;
    };
    EXPECT_EQ(count(before), 0u);
    EXPECT_EQ(count(after), 1u);
    cspm_free_stable_pointer(before);
    cspm_free_stable_pointer(after);
}

TEST_F(Loading, PathsSplitIntoRootAndBaseName)
{
    TemporaryFolder folder;
    folder.write("dir/a.csp", "include \"b.csp\"\nassert P :[deadlock free]\n");
    folder.write("dir/b.csp", "channel c\nP = c -> P\n");
    // From the parent folder the script's path has a directory part, which must come back in the
    // reported names, also for the file found through the include.
    fs::current_path(folder.path());
    std::vector<std::string> files;
    BridgeSession fromParent;
    ASSERT_EQ(fromParent.loadFile("dir/a.csp", &files), 0u) << fromParent.error();
    EXPECT_EQ(files, (std::vector<std::string>{"dir/a.csp", "dir/b.csp"}));
    fs::current_path(folder.path() / "dir");
    // Both spellings must report "a.csp", without the leading "./", and the include must be found
    // beside it.
    for (const char* path : {"a.csp", "./a.csp"}) {
        BridgeSession session;
        EXPECT_EQ(session.loadFile(path, &files), 0u) << path << ": " << session.error();
        EXPECT_EQ(files, (std::vector<std::string>{"a.csp", "b.csp"})) << path;
        EXPECT_EQ(session.assertions().size(), 1u) << path;
    }
}

TEST_F(Loading, AnIncludeRelativeToTheTopLevelFileLoadsFromElsewhere)
{
    TemporaryFolder folder;
    // The working directory is now an empty folder, so the include can be found only by way of the
    // top-level file's own path.
    fs::current_path(folder.path());
    BridgeSession session;
    std::vector<std::string> files;
    ASSERT_EQ(session.loadFile(examplePath("bounded_buffer.csp"), &files), 0u) << session.error();
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(Loading, FilesLoadedByAFile)
{
    uint32_t count = 0;
    cspm_char** files = nullptr;
    // No session takes part here. The temporary UTF-32 string lives until the end of the
    // statement, which is long enough for the call to read it.
    cspm_files_loaded_by_file(utf32(examplePath("bounded_buffer.csp")).c_str(), &count, &files);
    EXPECT_EQ(takeTexts(files, count).size(), 2u);
    // A file the front end rejects, missing or unparsable, gives itself alone.
    TemporaryFolder folder;
    // The definition breaks off after the arrow, so the text does not parse. Its include names a
    // file that was not written, and that name must not appear in the result either.
    folder.write("broken.csp", "include \"lib.csp\"\nP = a ->\n");
    for (std::string rejected : {examplePath("no_such_file.csp"), (folder.path() / "broken.csp").string()}) {
        cspm_files_loaded_by_file(utf32(rejected).c_str(), &count, &files);
        // takeTexts frees the result in each round, so count and files can be filled again by the
        // next call.
        EXPECT_EQ(takeTexts(files, count), std::vector<std::string>{rejected});
    }
}

TEST_F(Loading, InMemoryFilesServeIncludesAndNoFileIsReadFromDisk)
{
    BridgeSession session;
    std::u32string main = utf32("main.csp"), mainText = utf32("include \"lib.csp\"\nassert P :[deadlock free]\n");
    std::u32string lib = utf32("lib.csp"), libText = utf32("channel c\nP = c -> P\n");
    // Names and texts match by index: names[1] is "lib.csp" and texts[1] its contents, which is
    // what the include in the main file resolves to.
    const cspm_char* names[] = {main.c_str(), lib.c_str()};
    const cspm_char* texts[] = {mainText.c_str(), libText.c_str()};
    ASSERT_EQ(cspm_session_load_file_from_strings(session.handle(), main.c_str(), 2, names, texts), 0u)
        << session.error();
    EXPECT_EQ(session.assertions().size(), 1u);

    std::string const example = examplePath("mutual_exclusion.csp");
    // This example exists on disk, but with no files given the load must fail instead of reading
    // it there.
    EXPECT_EQ(cspm_session_load_file_from_strings(session.handle(), utf32(example).c_str(), 0, nullptr, nullptr), 1u);
    EXPECT_EQ(session.error(), "cannot read " + example + ": it is not among the files given");
}

TEST_F(Loading, TheStoredErrorIsHandedOutOnceAndALaterFailureReplacesIt)
{
    BridgeSession session;
    EXPECT_EQ(session.loadString("P = undefinedOne\n"), 1u);
    // The first error is not fetched in between, so this shows that a new failure replaces the
    // stored text and does not add to it.
    EXPECT_EQ(session.loadString("Q = undefinedTwo\n"), 1u);
    std::string error = session.error();
    EXPECT_EQ(error.find("undefinedOne"), std::string::npos) << error;
    EXPECT_NE(error.find("undefinedTwo"), std::string::npos) << error;
    // Reading the error cleared it, so a second read gives an empty text.
    EXPECT_EQ(session.error(), "");
}

TEST_F(Loading, WarningsAreHandedOutOnce)
{
    BridgeSession session;
    // An unknown name in a transparent declaration is only a warning: the load itself succeeds.
    ASSERT_EQ(session.loadString("transparent nosuchcompression\n"), 0u) << session.error();
    std::vector<std::string> warnings = session.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nosuchcompression is not a built-in compression"), std::string::npos);
    EXPECT_EQ(session.warnings().size(), 0u);
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
