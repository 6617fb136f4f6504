/*
 * Keeps the table from file extension to generator and turns a path into a loaded session. Every
 * function that touches the table or the default generator goes through the one shared instance
 * and takes its mutex. Loading tries an archive first, then the generator of the path's extension,
 * then the default one, and raises an error when none of them applies.
 */
#include "sessions/session_factory.h"

#include <boost/filesystem/path.hpp>

#include "errors/compiler_error.h"
#include "sessions/input_file_archive.h"

namespace Corvane::ProcessCompiler {

SessionFactory* SessionFactory::instance()
{
    // Built on the first call, once even if threads race, so a library registering during its own
    // static initialisation finds it ready whatever the load order.
    static SessionFactory factory;
    return &factory;
}

void SessionFactory::register_generator(std::string const& extension, Generator const& generator)
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    // Does nothing when the extension is already present. Only the address is stored, so the
    // generator must not be a temporary.
    factory.generators_.try_emplace(extension, &generator);
}

void SessionFactory::replace_generator(std::string const& extension, Generator const& generator)
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    factory.generators_.insert_or_assign(extension, &generator);
}

SessionFactory::Generator const* SessionFactory::generator_for_extension(std::string const& extension)
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    auto const found = factory.generators_.find(extension);
    return found == factory.generators_.end() ? nullptr : found->second;
}

std::unique_ptr<Session> SessionFactory::create_session_for_extension(std::string const& extension)
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    auto const found = factory.generators_.find(extension);
    return found == factory.generators_.end() ? nullptr : found->second->create_session();
}

std::string SessionFactory::extension_of(std::string const& path)
{
    // The dot stays, to match the registered keys: "dir/a.b.txt" gives ".txt".
    return boost::filesystem::path(path).extension().string();
}

std::unique_ptr<Session> SessionFactory::create_session_for_file_path(std::string const& path)
{
    return create_session_for_extension(extension_of(path));
}

SessionFactory::Generator const* SessionFactory::default_generator()
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    return factory.default_generator_;
}

void SessionFactory::set_default_generator(Generator const& generator)
{
    SessionFactory& factory = *instance();
    std::lock_guard<std::mutex> const lock(factory.mutex_);
    factory.default_generator_ = &generator;
}

std::pair<std::unique_ptr<Session>, std::vector<std::string>> SessionFactory::load_file_into_session(
    std::string const& path)
{
    // Comes before the extension lookup, so an archive is unpacked whatever its name ends in.
    if (InputFileArchive::is_archive(path))
        return InputFileArchive::load(path);
    std::unique_ptr<Session> session = create_session_for_file_path(path);
    if (!session) {
        SessionFactory& factory = *instance();
        // The lookup above has released the mutex by now. Nesting the two would deadlock, as
        // std::mutex is not recursive.
        std::lock_guard<std::mutex> const lock(factory.mutex_);
        if (factory.default_generator_ == nullptr)
            throw_no_generator(extension_of(path));
        session = factory.default_generator_->create_session();
    }
    // Runs after the lock's scope has closed, so a long load does not block other threads. If it
    // throws, the unique_ptr frees the half-loaded session.
    std::vector<std::string> warnings = session->load_file(path);
    return {std::move(session), std::move(warnings)};
}

void throw_no_generator(std::string const& extension)
{
    throw PreFormattedError("No session type is registered for the file extension \"" + extension + "\".");
}

} // namespace Corvane::ProcessCompiler
