/*
 * Checks where temporary files are created, their name, mode and size, that they vanish at the end
 * of a scope or when an exception unwinds it, and that a stream's bytes reach them unchanged.
 * TMPDIR points at a scratch folder during each test, so finding that folder empty at the end
 * shows that nothing was left behind.
 */
#include "runtime/temporary_file.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Corvane {
namespace {

// Points the temporary folder at a scratch folder for the length of a test.
class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* previous = std::getenv("TMPDIR");
        had_previous_ = previous != nullptr;
        // A std::string cannot be built from null, and the flag keeps unset apart from set but
        // empty. The text is copied because the setenv below may invalidate the pointer from
        // getenv.
        if (had_previous_)
            previous_ = previous;
        setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (had_previous_)
            setenv("TMPDIR", previous_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool folder_is_empty() const { return std::filesystem::is_empty(folder_.path()); }

    Testing::ScratchFolder folder_;
    bool had_previous_ = false;
    std::string previous_;
};

TEST_F(TemporaryFileTest, CreatedPrivateAndEmptyThenRemoved)
{
    {
        TemporaryFile file;
        std::filesystem::path const path(file.file_name());
        EXPECT_EQ(path.parent_path(), folder_.path());
        EXPECT_TRUE(path.filename().string().starts_with("corvane."));
        // Only the length of the suffix is fixed: 8 + 6 = 14 characters.
        EXPECT_EQ(path.filename().string().size(), std::string("corvane.XXXXXX").size());
        struct stat status {};
        ASSERT_EQ(fstat(file.fd(), &status), 0);
        EXPECT_EQ(status.st_size, 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        TemporaryFile other;
        EXPECT_NE(other.file_name(), file.file_name());
    }
    EXPECT_TRUE(folder_is_empty());
}

TEST_F(TemporaryFileTest, NothingLeftWhenAnExceptionPasses)
{
    // Declared outside the block so that it outlives the file.
    std::string name;
    EXPECT_THROW(
        {
            auto file = std::make_unique<TemporaryFile>();
            name = file->file_name();
            ASSERT_TRUE(std::filesystem::exists(name));
            throw std::runtime_error("failed while the file was open");
        },
        std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_TRUE(folder_is_empty());
}

TEST_F(TemporaryFileTest, WriteStreamCopiesEveryByte)
{
    // The length is given because a plain literal would end at the NUL, after 6 of the 33 bytes.
    std::string content("script\0with a NUL byte\nand lines\n", 33);
    for (std::string const& text : {content, std::string()}) {
        std::istringstream in(text);
        std::unique_ptr<TemporaryFile> file = TemporaryFile::write_stream_to_temporary_file(in);
        std::ifstream back(file->file_name(), std::ios::binary);
        std::stringstream read;
        // For the empty text this sets failbit on the string stream, but str() still gives the
        // empty string.
        read << back.rdbuf();
        EXPECT_EQ(read.str(), text);
    }
    EXPECT_TRUE(folder_is_empty());
}

} // namespace
} // namespace Corvane
