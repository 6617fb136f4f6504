// Input-file archives through the real program: where --archive may write (a new file, or over a
// regular one; never through a link or into a pipe, device or folder) and what it says when it
// cannot, and what a script loaded from an archive may read (the archived files, nothing else).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

namespace fs = std::filesystem;

void write_file(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A new empty folder, removed with the object.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "corvane_archive_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~Scratch() { fs::remove_all(path_); }
    fs::path const& path() const { return path_; }

private:
    fs::path path_;
};

// The names in a folder.
std::vector<std::string> listing(fs::path const& folder)
{
    std::vector<std::string> names;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in the folder but the archive's.
std::vector<std::string> listing_but(fs::path const& folder, fs::path const& archive)
{
    std::vector<std::string> names = listing(folder);
    std::erase(names, archive.filename().string());
    return names;
}

std::string const script = "channel a\nP = a -> P\nassert P :[deadlock free]\n";
std::string const checked = "P :[deadlock free]: Passed\n";

ProgramResult check(std::string const& file)
{
    return run_program({"--format", "plain", "--quiet", "--brief", file});
}

struct Target {
    char const* name;
    // Puts in place what stands at the target before the run; false when this machine cannot.
    std::function<bool(fs::path const&)> make;
    // The error with "<target>" for the target's path; empty when the archive is written.
    std::string error;
    // What stands at the target afterwards, when the archive was refused.
    std::function<bool(fs::path const&)> unchanged = [](fs::path const&) { return true; };
};

std::vector<Target> const targets{
    {"new file", [](fs::path const&) { return true; }, ""},
    {"regular file",
     [](fs::path const& target) {
         write_file(target, "old");
         return true;
     },
     ""},
    {"named pipe", [](fs::path const& target) { return mkfifo(target.c_str(), 0600) == 0; },
     "Could not write to <target>: it is a named pipe, not a regular file",
     [](fs::path const& target) { return fs::is_fifo(fs::symlink_status(target)); }},
    {"symbolic link",
     [](fs::path const& target) {
         write_file(target.string() + ".linked", "old");
         fs::create_symlink(target.string() + ".linked", target);
         return true;
     },
     "Could not write to <target>: it is a symbolic link, not a regular file",
     [](fs::path const& target) { return fs::is_symlink(target) && read_file(target.string() + ".linked") == "old"; }},
    {"folder", [](fs::path const& target) { return fs::create_directory(target); },
     "Could not write to <target>: it is a folder, not a regular file",
     [](fs::path const& target) { return fs::is_directory(target) && fs::is_empty(target); }},
    // The null device's numbers, made in the scratch folder: only root may, and nothing outside it
    // is at stake whatever the program does.
    {"device", [](fs::path const& target) { return mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
     "Could not write to <target>: it is a device, not a regular file",
     [](fs::path const& target) { return fs::is_character_file(fs::symlink_status(target)); }},
};

TEST(Archives, WrittenOnlyAsANewOrOverARegularFile)
{
    for (Target const& target : targets) {
        Scratch const scratch;
        fs::path const main = scratch.path() / "main.csp";
        write_file(main, script);
        fs::path const path = scratch.path() / "out.arc";
        if (!target.make(path)) {
            std::cout << "skipped: " << target.name << " cannot be made here\n";
            continue;
        }
        std::vector<std::string> const before = listing_but(scratch.path(), path);
        ProgramResult const result = run_program({"--archive", path.string(), main.string()});
        EXPECT_EQ(result.signal, 0) << target.name;
        if (target.error.empty()) {
            EXPECT_EQ(result.status, 0) << target.name << ": " << result.err;
            EXPECT_EQ(result.out, "Saved " + main.string() + " (and all depdendent files) to " + path.string() + "\n");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << target.name;
            EXPECT_EQ(check(path.string()).out, checked) << target.name;
        } else {
            std::string error = target.error;
            error.replace(error.find("<target>"), 8, path.string());
            EXPECT_EQ(result.status, 1) << target.name;
            EXPECT_EQ(result.err, error + "\n") << target.name;
            EXPECT_EQ(result.out, "") << target.name;
            EXPECT_TRUE(target.unchanged(path)) << target.name;
        }
        EXPECT_EQ(listing_but(scratch.path(), path), before) << target.name << ": a temporary file was left";
    }
}

TEST(Archives, AFailureNamesThePathAndTheCauseAndEndsWithStatusOne)
{
    Scratch const scratch;
    fs::path const main = scratch.path() / "main.csp";
    write_file(main, script);
    fs::path const missing_folder = scratch.path() / "no such folder" / "out.arc";
    fs::path const archive = scratch.path() / "out.arc";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (Case const& c : std::vector<Case>{
             {{"--archive", archive.string(), "/no/such.csp"}, "cannot read /no/such.csp: No such file or directory"},
             {{"--archive", missing_folder.string(), main.string()},
              "Could not open " + missing_folder.string() + ": No such file or directory"},
         }) {
        ProgramResult const result = run_program(c.arguments);
        EXPECT_EQ(result.status, 1) << c.error;
        EXPECT_EQ(result.err, c.error + "\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(listing(scratch.path()), std::vector<std::string>{"main.csp"});
}

// Rewrites the archived text `from` into `to` (of the same length) inside an archive, as a
// hand-made archive could hold anything.
void rewrite_archive(fs::path const& archive, std::string const& from, std::string const& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::string const code = "import sys, zlib\n"
                             "path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()\n"
                             "data = open(path, 'rb').read()\n"
                             "text = zlib.decompress(data[24:])\n"
                             "assert text.count(old) == 1\n"
                             "open(path, 'wb').write(data[:24] + zlib.compress(text.replace(old, new), 9))\n";
    ProgramResult const result =
        run_program({{"python3", "-c", code, archive.string(), from, to}, {}, {}, {}}, {.program = "/usr/bin/env"});
    ASSERT_EQ(result.status, 0) << result.err;
}

TEST(Archives, AScriptFromAnArchiveReadsOnlyTheArchivedFiles)
{
    Scratch const scratch;
    fs::path const folder = scratch.path() / "a";
    fs::create_directories(folder);
    // The include's line is padded with a comment, so that another include fits in its place.
    std::string const include = "include \"lib.csp\" --" + std::string(100, 'x');
    write_file(folder / "main.csp", include + "\nassert P :[deadlock free]\n");
    write_file(folder / "lib.csp", "channel a\nP = a -> P\n");
    // Files beside the archived ones that an archive must not reach.
    write_file(scratch.path() / "secret.csp", "SECRET OUTSIDE\n");
    write_file(folder / "other.csp", "SECRET BESIDE\n");
    fs::path const archive = scratch.path() / "made.arc";
    ProgramResult const made = run_program({"--archive", archive.string(), (folder / "main.csp").string()});
    ASSERT_EQ(made.status, 0) << made.err;

    // The archived texts are read, whatever the disk holds now.
    write_file(folder / "lib.csp", "SECRET CHANGED\n");
    ProgramResult const whole = check(archive.string());
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, checked);

    for (std::string const& target : {(scratch.path() / "secret.csp").string(), std::string("../secret.csp"),
                                      std::string("other.csp"), std::string("/etc/passwd")}) {
        fs::path const smuggled = scratch.path() / "smuggled.arc";
        fs::copy_file(archive, smuggled, fs::copy_options::overwrite_existing);
        std::string replacement = "include \"" + target + "\" --";
        replacement += std::string(include.size() - replacement.size(), 'x');
        rewrite_archive(smuggled, include, replacement);
        ProgramResult const result = check(smuggled.string());
        EXPECT_EQ(result.status, 1) << target;
        std::string const expected = (folder / "main.csp").string() + ":1:1-" + std::to_string(target.size() + 10) +
                                     ": cannot find the included file \"" + target + "\" among the files given";
        EXPECT_TRUE(result.err.starts_with(expected)) << "wanted: " << expected << "\ngot: " << result.err;
        EXPECT_EQ(result.err.find("SECRET"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("root:"), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace Corvane::Testing
