#pragma once

// The errors of liborvel: every failure an operation of the interface reports
// is one of these, and all derive from Orvel::Error, itself a standard runtime
// error. Cancellation is CancelledError; a broken rule of the interface
// (calling an operation in a state it does not allow, or with an argument it
// rules out) is PreconditionError, whose text names the operation.

#include <stdexcept>
#include <string>

#include "orvel/export.h"

namespace Orvel {

class ORVEL_EXPORT Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    ~Error() override;
};

// An operation that takes a Canceller was stopped by it.
class ORVEL_EXPORT CancelledError : public Error {
public:
    CancelledError();
    ~CancelledError() override;
};

// Script text that the process compiler rejects outside of loading.
class ORVEL_EXPORT InputFileError : public Error {
public:
    explicit InputFileError(const std::string& message);
    ~InputFileError() override;
};

// A file that cannot be loaded; the message is the compiler's.
class ORVEL_EXPORT FileLoadError : public Error {
public:
    FileLoadError(const std::string& file_name, const std::string& message);
    ~FileLoadError() override;

    std::string file_name() const;

private:
    const std::string file_name_;
};

// "liborvel precondition violated. Function <function text>: <message>".
class ORVEL_EXPORT PreconditionError : public Error {
public:
    PreconditionError(const std::string& function, const std::string& message);
    ~PreconditionError() override;
};

class ORVEL_EXPORT UnknownOptionError : public Error {
public:
    explicit UnknownOptionError(const std::string& option_name);
    ~UnknownOptionError() override;
};

class ORVEL_EXPORT DisallowedOptionValueError : public Error {
public:
    DisallowedOptionValueError(const std::string& option_name, const std::string& value);
    ~DisallowedOptionValueError() override;
};

} // namespace Orvel
