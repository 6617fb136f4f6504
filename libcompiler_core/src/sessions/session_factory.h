#pragma once

// The process-wide registry of session generators by file extension, and the
// one step that loads a file into a new session of the right type. A file that
// is an input-file archive is recognised by its first bytes and unpacked
// instead. Libraries that provide session types register while they load;
// front ends choose the default generator at start-up.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

// One instance, made on first use. One mutex guards the map and the default
// generator; it is held while a generator makes a session (so a session's
// constructor must not call the factory), never while a file loads.
class SessionFactory {
public:
    // Makes empty sessions of one type. Generators live until the process ends;
    // the factory neither copies nor frees them.
    class Generator {
    public:
        virtual std::unique_ptr<Session> create_session() const = 0;

    protected:
        ~Generator() = default;
    };

    template <class SessionType>
    class SimpleGenerator : public Generator {
    public:
        std::unique_ptr<Session> create_session() const override { return std::make_unique<SessionType>(); }
    };

    static SessionFactory* instance();

    // The first registration of an extension stays; extensions are compared exactly, "." included.
    static void register_generator(std::string const& extension, Generator const& generator);
    // Puts the generator in place of any registered for the extension. For test copies of programs,
    // whose own sessions must win over those their libraries register while loading.
    static void replace_generator(std::string const& extension, Generator const& generator);
    static Generator const* generator_for_extension(std::string const& extension);
    // Null when no generator is registered for the extension.
    static std::unique_ptr<Session> create_session_for_extension(std::string const& extension);
    static std::unique_ptr<Session> create_session_for_file_path(std::string const& path);
    static Generator const* default_generator();
    static void set_default_generator(Generator const& generator);
    // A new session holding the loaded file (or archive), with the load's warnings.
    // Raises the load's compiler error, and a PreFormattedError when no generator fits.
    static std::pair<std::unique_ptr<Session>, std::vector<std::string>> load_file_into_session(
        std::string const& path);

    // The extension of the path's file name: from its last "." on; empty without one, and for "." and "..".
    static std::string extension_of(std::string const& path);

private:
    SessionFactory() = default;

    std::mutex mutex_;
    Generator const* default_generator_ = nullptr;
    std::unordered_map<std::string, Generator const*> generators_;
};

// The error of a file whose extension no generator serves.
[[noreturn]] void throw_no_generator(std::string const& extension);

} // namespace Corvane::ProcessCompiler
