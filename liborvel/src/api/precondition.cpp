#include "api/precondition.h"

#include "api/library.h"
#include "orvel/error.h"

namespace Orvel {

void precondition_violated(char const* function, std::string const& message)
{
    throw PreconditionError(function, message);
}

void require_library_running(char const* function)
{
    if (library_exited())
        precondition_violated(function, library_exited_message);
}

} // namespace Orvel
