#pragma once

// The input-file archive: a loaded script (its main file and every file it
// includes) packed into one file, so that the same check can be repeated
// elsewhere. The format is the magic text, then directly one zlib stream
// (level 9) of a Boost text archive of one Archive record. Archives come from
// outside: reading one never trusts a length, count or size in it.

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/version.hpp>

#include "sessions/session.h"

namespace Corvane::ProcessCompiler::InputFileArchive {

inline constexpr char TEXT_MAGIC_PREFIX[] = "PORTABLE/\\ORVEL/\\ARCHIVE";
inline constexpr std::size_t TEXT_MAGIC_LENGTH = sizeof(TEXT_MAGIC_PREFIX) - 1;
// The most an archive may inflate to; more is taken for damage.
inline constexpr std::size_t MAX_INFLATED_SIZE = std::size_t{64} << 20;

// The serialised record: the session type's extension, the main file and every file's contents.
struct Archive {
    std::string extension;
    std::string main_file;
    std::map<std::string, std::string> files;

    template <class Ar>
    void serialize(Ar& archive, unsigned int version);
};

// Whether the file begins with the magic text (and goes on after it).
bool is_archive(std::string const& path);
// Every byte of the file.
std::string file_contents(std::string const& path);
void save(std::ostream& out, Session const& session);
// Writes beside the target and renames over it only when the whole archive was written.
void save(std::string const& path, Session const& session);
// A new session of the archived type, loaded from the archived files, with the load's warnings.
std::pair<std::unique_ptr<Session>, std::vector<std::string>> load(std::string const& path);

} // namespace Corvane::ProcessCompiler::InputFileArchive

BOOST_CLASS_VERSION(Corvane::ProcessCompiler::InputFileArchive::Archive, 1)
