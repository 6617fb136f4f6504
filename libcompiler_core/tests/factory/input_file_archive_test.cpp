/*
 * Tests saving a loaded session as an archive and loading it back. The fixture writes a main file
 * that includes a second one and loads both into a session, which the tests save to a file or a
 * stream. An archive is 24 marker bytes followed by a zlib stream of serialised text, so tests
 * that alter the contents inflate the text, edit it and deflate it again. The rest cut the bytes
 * short, take source files away or ask for missing paths, and compare the error text.
 */
#include <cstdio>
#include <sstream>

#include <zlib.h>

#include "errors/compiler_error.h"
#include "factory/factory_fixture.h"
#include "sessions/input_file_archive.h"
#include "sessions/session_factory.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;
namespace Archive = InputFileArchive;

// Lives for the whole run, so it outlasts every fixture that registers it.
SessionFactory::SimpleGenerator<TestSession> const test_generator;

// compressBound gives the largest size the result can need. compress2 then overwrites size with
// the length it really used, and the string is cut down to that.
std::string deflate_text(std::string const& text, int level = 9)
{
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(text.data()),
                        text.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

class InputFileArchiveTest : public Testing::ScratchFolder {
protected:
    // The included file is written first because its path goes into the text of the main file.
    // Loading main then pulls in both, which gives the assertions A and B.
    InputFileArchiveTest()
    {
        SessionFactory::register_generator(".test", test_generator);
        included = write("included.test", "assert B\n");
        main = write("main.test", "assert A\ninclude " + included + "\n");
        original.load_file(main);
    }

    // The path is the same on each call, so a second call in one test replaces the first archive.
    std::string saved()
    {
        std::string const archive = path("saved.archive");
        Archive::save(archive, original);
        return archive;
    }
    std::string corrupt_message(std::string const& archive)
    {
        return "Could not open " + archive + " as it was corrupt.";
    }
    // Gives "no error" if the archive loads, so a damaged file that is accepted fails the
    // comparison with the expected message.
    std::string load_message(std::string const& archive)
    {
        return Testing::message_of([&] { Archive::load(archive); });
    }

    TestSession original;
    std::string included;
    std::string main;
};

TEST_F(InputFileArchiveTest, TheFileFormat)
{
    std::string const bytes = read(saved());
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(0, 24), "PORTABLE/\\ORVEL/\\ARCHIVE");
    // These two bytes are the zlib header for the highest compression level with a 32 KiB window.
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[25]), 0xDA);
    // Python's zlib serves as an independent reader: it skips the 24 marker bytes and inflates the
    // rest, so the format is not judged only by the code that wrote it.
    std::string const command = "python3 -c 'import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], "
                                "\"rb\").read()[24:]).decode())' " +
                                saved();
    FILE* const python = popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, python)) > 0;)
        text.append(buffer, n);
    // pclose waits for the command and returns its status, so zero also shows that Python ran and
    // could inflate the data.
    EXPECT_EQ(pclose(python), 0);
    // A Boost text archive opens with its signature, preceded by the signature's length:
    // "serialization::archive" has 22 characters.
    EXPECT_EQ(text.rfind("22 serialization::archive", 0), 0u) << text;
    EXPECT_NE(text.find(".test"), std::string::npos);
}

TEST_F(InputFileArchiveTest, ARoundTripReadsNoFileFromDisk)
{
    // One read for the main file and one for the file it includes. The loaded session must show
    // zero, since the contents of both come from the archive.
    ASSERT_EQ(original.disk_reads(), 2u);
    std::string const archive = saved();
    auto const [session, warnings] = SessionFactory::load_file_into_session(archive);
    // The cast to a reference throws if the session that was created is of another type, which
    // would fail the test.
    auto& loaded = dynamic_cast<TestSession&>(*session);
    EXPECT_EQ(loaded.loaded_files(), original.loaded_files());
    EXPECT_EQ(loaded.assertion_texts(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(loaded.disk_reads(), 0u);
}

TEST_F(InputFileArchiveTest, RecognisingArchives)
{
    std::string const magic = "PORTABLE/\\ORVEL/\\ARCHIVE";
    // The 24 marker bytes alone are not enough: at least something must follow them.
    EXPECT_FALSE(Archive::is_archive(write("only", magic)));
    EXPECT_FALSE(Archive::is_archive(write("short", magic.substr(0, 23))));
    EXPECT_FALSE(Archive::is_archive(write("broken line", "PORTABLE/\n" + magic)));
    EXPECT_FALSE(Archive::is_archive(path("missing")));
    std::string const more = write("more", magic + " and more");
    // Recognition goes by the opening bytes, so this file counts as an archive although what
    // follows is not a zlib stream. That comes out only on loading.
    EXPECT_TRUE(Archive::is_archive(more));
    EXPECT_EQ(load_message(more), corrupt_message(more));
    // The name has no extension, so the session factory must have recognised the archive by its
    // contents.
    EXPECT_EQ(Testing::message_of([&] { SessionFactory::load_file_into_session(more); }), corrupt_message(more));
}

TEST_F(InputFileArchiveTest, EveryTruncationIsCorrupt)
{
    std::string const bytes = read(saved());
    // Runs from the bare marker to one byte short of the whole file. ASSERT stops at the first
    // length that goes wrong.
    for (std::size_t length = 24; length < bytes.size(); ++length) {
        std::string const cut = write("cut", bytes.substr(0, length));
        ASSERT_EQ(load_message(cut), corrupt_message(cut)) << "cut at " << length;
    }
}

TEST_F(InputFileArchiveTest, DamagedContentsAreCorrupt)
{
    std::string const magic = "PORTABLE/\\ORVEL/\\ARCHIVE";
    std::string text;
    {
        std::ostringstream out;
        Archive::save(out, original);
        text = out.str();
    }
    std::string const archive_text = [&] {
        // The buffer has to be large enough for the whole text, here 64 KiB. uncompress sets size
        // to the real length, which the resize then uses.
        std::string inflated(1 << 16, '\0');
        uLongf size = inflated.size();
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, reinterpret_cast<Bytef const*>(text.data() + 24),
                   text.size() - 24);
        inflated.resize(size);
        return inflated;
    }();
    // Finds the five characters that the edits below replace; the text in front of them stays as
    // it was saved.
    std::size_t const class_information = archive_text.find(" 0 1 ");
    ASSERT_NE(class_information, std::string::npos) << archive_text;
    struct Row {
        char const* name;
        std::string text;
    };
    std::string newer = archive_text;
    newer.replace(class_information, 5, " 0 2 ");
    std::string long_text = archive_text;
    // The number lands where the length of the next text is read, so it announces 500000000
    // characters that the archive does not have.
    long_text.replace(class_information, 5, " 0 1 500000000 ");
    // Written by hand from this point: the extension .test, the name main, and then a count of
    // four thousand million files with hardly any data behind it.
    std::string many_files = archive_text.substr(0, class_information) + " 0 1 5 .test 4 main 4000000000 0 0 0 ";
    for (Row const& row : {Row{"class version 2", newer}, Row{"a text longer than the archive", long_text},
                           Row{"more files than there is data", many_files}}) {
        // Deflating again gives a stream with a correct checksum, so the refusal has to come from
        // reading the text and not from inflating it.
        std::string const file = write("damaged", magic + deflate_text(row.text));
        EXPECT_EQ(load_message(file), corrupt_message(file)) << row.name;
    }
    // A file that cannot be opened gets a message of its own, without the words about corruption.
    EXPECT_EQ(load_message(path("absent")), "Could not open " + path("absent"));
}

// Deflates that many spaces, a block at a time.
std::string deflate_spaces(std::size_t count)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
    std::string const block(1 << 20, ' ');
    std::string out;
    std::vector<char> buffer(1 << 16);
    for (std::size_t left = count; left > 0 || stream.avail_in > 0;) {
        std::size_t const take = std::min(left, block.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream.avail_in = static_cast<uInt>(take);
        // Z_FINISH goes with the last block only; it makes zlib write out all it still holds and
        // end the stream.
        int const flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room. By then the whole input block has been used and the next one can take its
        // place.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (left == 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

TEST_F(InputFileArchiveTest, InflationIsCapped)
{
    std::string const magic = "PORTABLE/\\ORVEL/\\ARCHIVE";
    // One byte above the limit. Equal spaces shrink to very little, so the file itself stays small
    // while its contents are too large.
    std::string const file = write("bomb", magic + deflate_spaces(Archive::MAX_INFLATED_SIZE + 1));
    EXPECT_EQ(load_message(file), corrupt_message(file));
}

TEST_F(InputFileArchiveTest, AnArchiveOfAnUnknownTypeIsRefused)
{
    std::ostringstream out;
    Archive::save(out, original);
    std::string bytes = out.str();
    std::string text(1 << 16, '\0');
    uLongf size = text.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                         reinterpret_cast<Bytef const*>(bytes.data() + 24), bytes.size() - 24),
              Z_OK);
    text.resize(size);
    std::size_t const extension = text.find("5 .test");
    ASSERT_NE(extension, std::string::npos);
    // ".none" is as long as ".test", so the length 5 in front of it still holds and the text reads
    // normally. Only the search for a session type can fail.
    text.replace(extension, 7, "5 .none");
    std::string const file = write("unknown", bytes.substr(0, 24) + deflate_text(text));
    EXPECT_EQ(load_message(file), "No session type is registered for the file extension \".none\".");
}

TEST_F(InputFileArchiveTest, AFailedSaveLeavesNoFileAndKeepsTheTarget)
{
    std::string const target = write("target.archive", "old contents");
    std::size_t const files = file_count();
    std::string const missing = ": No such file or directory";
    // Saving reads the source files from disk again, so removing one makes each save that gets as
    // far as reading them fail.
    boost::filesystem::remove(included);
    EXPECT_EQ(Testing::message_of([&] { Archive::save(target, original); }), "Could not open " + included + missing);
    EXPECT_EQ(read(target), "old contents");
    // The folder held main, included and target, 3 files, and now holds 2. Only the file removed
    // above is gone, and the failed save left no temporary file.
    EXPECT_EQ(file_count(), files - 1);
    EXPECT_EQ(Testing::message_of([&] { Archive::save(path("new.archive"), original); }),
              "Could not open " + included + missing);
    EXPECT_FALSE(boost::filesystem::exists(path("new.archive")));
    std::ostringstream out;
    EXPECT_EQ(Testing::message_of([&] { Archive::save(out, original); }), "Could not open " + included + missing);
    // Not even the marker bytes reach the stream when a source file cannot be read.
    EXPECT_TRUE(out.str().empty());
    // The included file is still missing here, but the message names the target, so the
    // destination is opened before the sources are read.
    EXPECT_EQ(Testing::message_of([&] { Archive::save(path("no such folder/x.archive"), original); }),
              "Could not open " + path("no such folder/x.archive") + missing);
}

TEST_F(InputFileArchiveTest, FileContentsReadToTheEnd)
{
    EXPECT_EQ(Archive::file_contents(main), "assert A\ninclude " + included + "\n");
    // Its size cannot be learnt by seeking, but it is read whole.
    EXPECT_NE(Archive::file_contents("/proc/self/status").find("Umask"), std::string::npos);
}

} // namespace
} // namespace Corvane::ProcessCompiler
