/*
 * Builds the message texts and raises the error that a failed check ends in; the library checks
 * form a chain, with the exit test ahead of the start test.
 */
#include "api/precondition.h"

#include "api/library.h"
#include "orvel/error.h"

namespace Orvel {

void precondition_violated(char const* function, std::string const& message)
{
    throw PreconditionError(function, message);
}

std::string missing_argument_message(char const* what)
{
    return std::string("no ") + what + " was given";
}

std::string unknown_event_message(unsigned int number)
{
    return "no event of the session has the number " + std::to_string(number);
}

void require_library_running(char const* function)
{
    if (library_exited())
        precondition_violated(function, library_exited_message);
}

void require_library_initialised(char const* function)
{
    // Comes first, so after library_exit the caller hears of the exit, whatever library_started
    // says.
    require_library_running(function);
    if (!library_started())
        precondition_violated(function, library_not_started_message);
}

} // namespace Orvel
