#pragma once
// The example scripts the tests of this folder run: every ".csp" file of the examples folder, sorted.
#include <algorithm>
#include <filesystem>
#include <vector>

namespace Corvane::ProcessCompiler::Testing {

inline std::vector<std::filesystem::path> example_files()
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(CORVANE_EXAMPLES_DIR))
        if (entry.path().extension() == ".csp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace Corvane::ProcessCompiler::Testing
