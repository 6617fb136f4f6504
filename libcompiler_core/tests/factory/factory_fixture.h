#pragma once

// A scratch folder for files, removed with the fixture, and the text of a raised compiler error.

#include <fstream>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler::Testing {

// The text of the compiler error the body raises, printed without a session.
inline std::string message_of(std::function<void()> const& body)
{
    try {
        body();
    } catch (CompilerError const& error) {
        return error.to_string(nullptr, false);
    }
    return "no error";
}

class ScratchFolder : public ::testing::Test {
protected:
    ScratchFolder() : folder_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path())
    {
        boost::filesystem::create_directories(folder_);
    }
    ~ScratchFolder() override { boost::filesystem::remove_all(folder_); }

    std::string write(std::string const& name, std::string const& contents)
    {
        std::string const path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string read(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string path(std::string const& name) const { return (folder_ / name).string(); }
    std::size_t file_count() const
    {
        return std::distance(boost::filesystem::directory_iterator(folder_), boost::filesystem::directory_iterator());
    }

    boost::filesystem::path folder_;
};

} // namespace Corvane::ProcessCompiler::Testing
