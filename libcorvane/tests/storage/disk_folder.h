/*
 * The constructor has mkdtemp create the directory, path() gives its name to the stores under
 * test, and files() shows what they have on disk at that moment.
 */
#pragma once

// A fresh temporary folder for disk stores, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace Corvane::StorageTesting {

class DiskFolder {
public:
    DiskFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "corvane_storage_XXXXXX").string();
        // mkdtemp writes the unique letters over the X's in place, so it needs the string's own
        // buffer.
        if (mkdtemp(name.data()) != nullptr)
            path_ = name;
    }
    ~DiskFolder()
    {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    DiskFolder(DiskFolder const&) = delete;
    DiskFolder& operator=(DiskFolder const&) = delete;

    std::string const& path() const { return path_; }

    std::vector<std::filesystem::path> files() const
    {
        std::vector<std::filesystem::path> result;
        for (auto const& entry : std::filesystem::directory_iterator(path_))
            result.push_back(entry.path());
        return result;
    }

private:
    std::string path_;
};

} // namespace Corvane::StorageTesting
