#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace Corvane::Testing {

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::filesystem::path const& path() const { return path_; }

    // Writes a file at a path relative to the folder, making the folders on the way.
    void write(std::string const& relative, std::string const& content) const
    {
        std::filesystem::path const file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << content;
    }

private:
    std::filesystem::path path_;
};

} // namespace Corvane::Testing
