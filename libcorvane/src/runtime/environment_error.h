#pragma once

// A failure of the environment that a run cannot get past: a folder or disk that cannot take the
// disk store's files, a file that cannot be read back, a temporary file that cannot be made, an
// output that cannot be written. The engine throws it where stopping the process would lose the run's
// report: it reaches the front end, which reports it (its message names the path and the system's
// reason) and ends the run in order. Running out of memory is OutOfMemoryError.

#include <string>
#include <system_error>

#include "runtime/exception.h"

namespace Corvane {

class EnvironmentError : public Exception {
public:
    explicit EnvironmentError(std::string const& message) : Exception(message) {}
};

// The system's text for an error number, as "No such file or directory".
inline std::string system_error_text(int error_number)
{
    return std::system_category().message(error_number);
}

} // namespace Corvane
