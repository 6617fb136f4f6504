/*
 * Sorts a caught exception by its dynamic type into an out-of-memory text or nullopt, so that a
 * general catch block can tell the two apart.
 */
#include "out_of_memory_report.h"

#include <new>
#include <system_error>

#include "runtime/out_of_memory.h"

std::optional<std::string> out_of_memory_report(std::exception const& failure)
{
    // A std::system_error counts only with the code std::thread gives when a thread cannot be
    // started; one with any other code ends in nullopt.
    std::string what;
    if (dynamic_cast<Corvane::OutOfMemoryError const*>(&failure) != nullptr)
        what = failure.what();
    else if (dynamic_cast<std::bad_alloc const*>(&failure) != nullptr)
        what = "Out of memory";
    else if (auto const* system = dynamic_cast<std::system_error const*>(&failure);
             system != nullptr && system->code() == std::errc::resource_unavailable_try_again)
        what = "Out of memory: could not start a thread";
    else
        return std::nullopt;
    return what + ". The check needs more memory than " + Corvane::memory_limit_description() +
           " allows. Keep visited states on disk with --refinement-storage-file-path DIR, or use fewer workers "
           "with --refinement-bfs-workers N, to lower memory use.";
}
