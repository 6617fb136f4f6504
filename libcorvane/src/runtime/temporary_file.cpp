#include "runtime/temporary_file.h"

#include "runtime/exception.h"
#include "runtime/fatal_error.h"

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
    std::string const pattern = (boost::filesystem::temp_directory_path() / "corvane.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        system_error("Could not create a temporary file.", errno);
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
    // Inserting an empty stream buffer counts as a failure, so only a non-empty one is copied.
    if (in.peek() != std::char_traits<char>::eof())
        out << in.rdbuf();
    out.close();
    if (out.fail())
        throw Exception("Could not write the temporary file " + file->file_name() + ".");
    return file;
}

} // namespace Corvane
