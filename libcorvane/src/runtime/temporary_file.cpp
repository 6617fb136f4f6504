#include "runtime/temporary_file.h"

#include "runtime/environment_error.h"

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <vector>

namespace Corvane {

TemporaryFile::TemporaryFile()
{
    boost::filesystem::path folder;
    try {
        folder = boost::filesystem::temp_directory_path();
    } catch (boost::filesystem::filesystem_error const& error) {
        // TMPDIR names no folder.
        throw EnvironmentError(std::string("Could not create a temporary file: ") + error.what() + ".");
    }
    std::string const pattern = (folder / "corvane.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        throw EnvironmentError("Could not create a temporary file in " + folder.string() + ": " +
                               system_error_text(errno) + ".");
    file_name_ = name.data();
}

TemporaryFile::~TemporaryFile()
{
    unlink(file_name_.c_str());
    close(fd_);
}

std::unique_ptr<TemporaryFile> TemporaryFile::write_stream_to_temporary_file(std::istream& in)
{
    auto file = std::make_unique<TemporaryFile>();
    std::ofstream out(file->file_name(), std::ios::binary);
    errno = 0;
    // Inserting an empty stream buffer counts as a failure, so only a non-empty one is copied.
    if (in.peek() != std::char_traits<char>::eof())
        out << in.rdbuf();
    out.close();
    if (out.fail()) {
        // The cause is that of the write that failed (a full disk, a file size limit), when it left one.
        int const error = errno;
        throw EnvironmentError("Could not write the temporary file " + file->file_name() +
                               (error == 0 ? std::string() : ": " + system_error_text(error)) + ".");
    }
    return file;
}

} // namespace Corvane
