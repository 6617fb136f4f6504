/*
 * Packs a session's script files into one compressed archive and rebuilds a session from it.
 * Saving gathers the file contents into a record, writes the magic text uncompressed and sends the
 * serialised record through zlib; saving to a path does this in a temporary file that is renamed
 * over the target at the end. Loading runs the steps backwards: skip the magic, inflate up to a
 * limit, parse with checked text lengths, then create a session by extension and give it the
 * files. Errors found while unpacking are reported as a corrupt archive.
 */
#include "sessions/input_file_archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/filter/zlib.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <zlib.h>

// Instantiating a text archive of our own, so that texts are read with a check
// of their lengths.
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

#include "errors/compiler_error.h"
#include "sessions/session_factory.h"

namespace Corvane::ProcessCompiler::InputFileArchive {

namespace {

// A Boost text archive that refuses any text longer than what is left to read,
// before allocating for it. Reads one in-memory text.
class CheckedTextIArchive : public boost::archive::text_iarchive_impl<CheckedTextIArchive> {
public:
    // The size must be the full length of the text behind the stream, because the length check
    // subtracts the stream's position from it.
    CheckedTextIArchive(std::istringstream& in, std::size_t size)
        : boost::archive::text_iarchive_impl<CheckedTextIArchive>(in, 0), in_(in), size_(size)
    {
        init(); // reads and checks the archive's header
    }

    // Passes all other types to the base class. Without it, the string overload below would hide
    // the base's load functions.
    template <class T>
    void load(T& t)
    {
        boost::archive::text_iarchive_impl<CheckedTextIArchive>::load(t);
    }
    void load(std::string& text)
    {
        std::size_t length;
        *this->This() >> length;
        // Skips the single separator between the length and the text. The text itself may begin
        // with white space, so no more than one character may be dropped.
        in_.get();
        std::streamoff const position = in_.tellg();
        // Compares with what remains, which cannot overflow as adding the length to the position
        // could. With a size of 100 and a position of 40, a length of 60 passes and 61 is refused.
        // A failed stream reports position -1 and is refused as well.
        if (position < 0 || length > size_ - static_cast<std::size_t>(position))
            throw std::length_error("a text runs past the end of the archive");
        // Reached only after the check, so a false length cannot cause an allocation larger than
        // the archive text.
        text.resize(length);
        if (length > 0)
            in_.read(text.data(), static_cast<std::streamsize>(length));
        if (!in_)
            throw std::length_error("a text runs past the end of the archive");
    }

private:
    std::istringstream& in_;
    std::size_t size_;
};

[[noreturn]] void corrupt(std::string const& path)
{
    throw PreFormattedError("Could not open " + path + " as it was corrupt.");
}

// The whole zlib stream from the current position on, inflated; throws on
// damage, on a stream cut short, and past MAX_INFLATED_SIZE.
std::string inflate_stream(std::istream& in)
{
    // Zeroed fields make zlib use its own allocation functions and start with no input.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("zlib could not start");
    std::string result;
    std::vector<char> input(1 << 16);
    std::vector<char> output(1 << 16);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        in.read(input.data(), static_cast<std::streamsize>(input.size()));
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(in.gcount());
        // No input left before the end of the stream: the status is not Z_STREAM_END, so the check
        // after the loop reports it as cut short. An empty input ends the same way.
        if (stream.avail_in == 0)
            break;
        // One block of input can inflate to many blocks of output, so the output buffer is drained
        // repeatedly until the input is used up.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                break;
            result.append(output.data(), output.size() - stream.avail_out);
            // Checked after each block of at most 65,536 bytes, so the result passes the limit by
            // no more than one block. Replacing the status ends both loops and also refuses a
            // stream whose last block goes over.
            if (result.size() > MAX_INFLATED_SIZE)
                status = Z_MEM_ERROR;
        } while (status == Z_OK && stream.avail_in > 0);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("the zlib stream is damaged or cut short");
    return result;
}

Archive read_archive(std::string const& text)
{
    std::istringstream in(text);
    CheckedTextIArchive archive(in, text.size());
    Archive record;
    archive >> record;
    return record;
}

// The system's text for the error number, as the cause in a message; an
// input or output error when the system left none.
std::string cause(int error)
{
    return std::strerror(error == 0 ? EIO : error);
}

// What stands at a path that an archive must not replace.
char const* kind_of_file(mode_t mode)
{
    // Expects a mode that is not a regular file's, as check_target has ruled that out; a regular
    // file would fall through to the last answer.
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// An archive is written as a new file or over a regular one, never through a
// link or into a pipe, device or folder.
void check_target(std::string const& path)
{
    struct stat status {};
    // lstat looks at a link itself, where stat would follow it and report the file behind it. A
    // path that does not exist is fine, as the archive will be new; other failures are reported.
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            throw PreFormattedError("Could not write to " + path + ": " + cause(errno));
        return;
    }
    if (!S_ISREG(status.st_mode))
        throw PreFormattedError("Could not write to " + path + ": it is " + kind_of_file(status.st_mode) +
                                ", not a regular file");
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t new_file_mode()
{
    // Read from /proc because umask() can only report the mask by changing it, which would affect
    // files that other threads create at that moment.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    // Used when no mask could be read. Otherwise a line giving 0022 is parsed as octal and yields
    // 0666 & ~0022 = 0644, and 0077 yields 0600.
    return 0644;
}

} // namespace

template <class Ar>
void Archive::serialize(Ar& archive, unsigned int version)
{
    if (version > 1)
        throw PreFormattedError("Cannot load the specified archive as it was created with a newer version of Orvel.");
    // The same lines both write and read the record, so their order is the file format. Reordering
    // or adding fields changes the format and needs a new class version.
    archive& extension;
    archive& main_file;
    archive& files;
}

bool is_archive(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char text[TEXT_MAGIC_LENGTH + 1] = {};
    // Reads at most the magic's length and stops early at a newline or the end of the file, so a
    // shorter text cannot match. A file that cannot be opened is simply not an archive.
    in.get(text, TEXT_MAGIC_LENGTH + 1, '\n');
    return !in.fail() && !in.eof() && std::string(text) == TEXT_MAGIC_PREFIX;
}

std::string file_contents(std::string const& path)
{
    // Cleared so that an old error is not reported as the cause: a stream need not set errno when
    // it fails, and cause turns 0 into a general input/output error.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PreFormattedError("Could not open " + path + ": " + cause(errno));
    // Read to the end rather than to a size learnt in advance: a file that
    // changes while it is read gives what it held, never padding.
    std::ostringstream contents;
    errno = 0;
    contents << in.rdbuf();
    if (in.bad())
        throw PreFormattedError("Could not open " + path + ": " + cause(errno));
    return contents.str();
}

void save(std::ostream& out, Session const& session)
{
    auto const [main_file, names] = session.loaded_files();
    Archive record;
    record.extension = session.file_extension();
    record.main_file = main_file;
    // A name listed twice is read and stored once. The names are kept as the session gave them,
    // since they are the keys under which loading hands the contents back.
    for (std::string const& name : names)
        if (record.files.count(name) == 0)
            record.files.emplace(name, file_contents(name));
    // Goes straight to the output, ahead of the compressor, so that is_archive can recognise the
    // file without inflating anything.
    out.write(TEXT_MAGIC_PREFIX, TEXT_MAGIC_LENGTH);
    boost::iostreams::filtering_ostream compressed;
    compressed.push(boost::iostreams::zlib_compressor(boost::iostreams::zlib_params(9)));
    compressed.push(out);
    {
        // The inner scope destroys the archive while the stream it writes to is still open.
        boost::archive::text_oarchive archive(compressed);
        archive << static_cast<Archive const&>(record);
    }
    // Closes the chain, which makes the compressor write the end of its stream. inflate_stream
    // rejects data without that end.
    compressed.reset();
}

void save(std::string const& path, Session const& session)
{
    // Comes before the temporary file is made, so a refused target leaves nothing behind.
    check_target(path);
    boost::filesystem::path const target(path);
    // The temporary file sits in the target's own folder, because rename works only within one
    // file system. For "out/check" the pattern is "out/check.XXXXXX", whose last six characters
    // mkostemp replaces.
    boost::filesystem::path const folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / (target.filename().string() + ".XXXXXX")).string();
    int const descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw PreFormattedError("Could not open " + path + ": " + cause(errno));
    int error = 0;
    try {
        // mkostemp creates the file readable and writable by its owner alone, and the rename would
        // carry that over to the finished archive.
        fchmod(descriptor, new_file_mode());
        // The stream must leave the descriptor open: fsync needs it afterwards, and it is closed
        // once by hand so that the result can be checked.
        boost::iostreams::stream<boost::iostreams::file_descriptor_sink> out(descriptor,
                                                                             boost::iostreams::never_close_handle);
        errno = 0;
        try {
            save(out, session);
            out.flush();
        } catch (CompilerError const&) {
            // Passed on with its own message, such as one about a script file, instead of being
            // turned into a write error on the archive.
            throw;
        } catch (std::bad_alloc const&) {
            throw;
        } catch (std::exception const&) {
            // The stream failed as the archive was written (a full disk, say).
            out.setstate(std::ios::badbit);
        }
        // Takes errno as the cause if one was left, or a general input/output error if not. The
        // fsync comes before the rename so that the target's name does not point to contents still
        // waiting to reach the disk.
        if (out.fail())
            error = errno == 0 ? EIO : errno;
        else if (fsync(descriptor) != 0)
            error = errno;
    } catch (...) {
        close(descriptor);
        std::remove(temporary.c_str());
        throw;
    }
    // Closing can report a delayed write error, so it counts as a failure, but an earlier error is
    // kept as the real cause.
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    // The only step that touches the target. Until it succeeds, an existing archive keeps its old
    // contents.
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        // Also clears up after a failed rename. The cause was saved beforehand, so remove may
        // change errno without spoiling the message.
        std::remove(temporary.c_str());
        throw PreFormattedError("Could not write to " + path + ": " + cause(error));
    }
}

std::pair<std::unique_ptr<Session>, std::vector<std::string>> load(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PreFormattedError("Could not open " + path);
    // Skips the magic by length without comparing it; is_archive is the test for that. A file that
    // ends here gives inflate_stream no input and so is reported as corrupt.
    if (!in.seekg(static_cast<std::streamoff>(TEXT_MAGIC_LENGTH)))
        corrupt(path);
    Archive record;
    try {
        record = read_archive(inflate_stream(in));
    } catch (...) {
        corrupt(path);
    }
    // Outside the try block, so an unknown extension or an error in the scripts is not mistaken
    // for a corrupt archive.
    std::unique_ptr<Session> session = SessionFactory::create_session_for_extension(record.extension);
    if (!session)
        throw_no_generator(record.extension);
    // The warnings are collected before the session is moved into the result.
    std::vector<std::string> warnings = session->load_strings_as_file(record.main_file, record.files);
    return {std::move(session), std::move(warnings)};
}

} // namespace Corvane::ProcessCompiler::InputFileArchive

namespace boost::archive {
// Boost's library has these members compiled only for its own archive types. The .ipp files
// included above supply the definitions, and these lines instantiate them for the checked archive;
// without them the program would not link.
template class detail::archive_serializer_map<Corvane::ProcessCompiler::InputFileArchive::CheckedTextIArchive>;
template class basic_text_iarchive<Corvane::ProcessCompiler::InputFileArchive::CheckedTextIArchive>;
template class text_iarchive_impl<Corvane::ProcessCompiler::InputFileArchive::CheckedTextIArchive>;
} // namespace boost::archive
