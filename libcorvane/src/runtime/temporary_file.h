#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace Corvane {

// A new, empty, uniquely named file "corvane.XXXXXX" in the temporary folder,
// created exclusively and kept open. Destruction deletes it and closes it. A
// file that cannot be made is an EnvironmentError naming the folder and why.
class TemporaryFile {
public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;

    std::string const& file_name() const { return file_name_; }
    int fd() const { return fd_; }

    // Copies everything the stream delivers into a new temporary file. Throws
    // EnvironmentError when the file cannot be made or the copy written completely.
    static std::unique_ptr<TemporaryFile> write_stream_to_temporary_file(std::istream& in);

private:
    std::string file_name_;
    int fd_;
};

} // namespace Corvane
