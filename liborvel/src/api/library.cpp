// Start-up and shut-down of the libraries underneath, the version text, and
// the error classes every operation of the interface throws.

#include "orvel/library.h"

#include <atomic>

#include "api/precondition.h"
#include "api/progress.h"
#include "cspm/csp_session.h"
#include "cspm/library.h"
#include "orvel/error.h"
#include "runtime/build_identifier.h"
#include "runtime/fatal_error.h"
#include "runtime/library.h"
#include "sessions/session_factory.h"

namespace Orvel {

namespace {

std::atomic<bool> started{false};
std::atomic<bool> exited{false};

void start_up(int* argc, char*** argv, char const* function)
{
    require_library_running(function);
    Corvane::library_init(argc, argv);
    Corvane::ProcessCompiler::CSP::library_init(argc, argv);
    using Corvane::ProcessCompiler::SessionFactory;
    using Corvane::ProcessCompiler::CSP::CSPSession;
    SessionFactory::Generator const* cspm = SessionFactory::generator_for_extension(CSPSession::extension());
    // The CSPM session library registers its generator while it loads.
    CORVANE_ASSERT(cspm != nullptr);
    SessionFactory::set_default_generator(*cspm);
    // The engine keeps a monitor that is already installed, so a second start-up changes nothing.
    ProxyTaskMonitor::install();
    started.store(true, std::memory_order_release);
}

} // namespace

bool library_started()
{
    return started.load(std::memory_order_acquire);
}

bool library_exited()
{
    return exited.load(std::memory_order_acquire);
}

void library_init(int* argc, char*** argv)
{
    start_up(argc, argv, FunctionText::library_init_arguments);
}

void library_init()
{
    start_up(nullptr, nullptr, FunctionText::library_init);
}

void library_exit()
{
    require_library_running(FunctionText::library_exit);
    exited.store(true, std::memory_order_release);
    // The proxy monitor stays installed: tasks still finishing report to it.
    Corvane::ProcessCompiler::CSP::library_exit();
    Corvane::library_exit();
}

std::string version()
{
    return Corvane::version_text();
}

Error::Error(const std::string& message) : std::runtime_error(message)
{}
Error::~Error() = default;

CancelledError::CancelledError() : Error("Cancelled")
{}
CancelledError::~CancelledError() = default;

InputFileError::InputFileError(const std::string& message) : Error(message)
{}
InputFileError::~InputFileError() = default;

FileLoadError::FileLoadError(const std::string& file_name, const std::string& message)
    : Error(message), file_name_(file_name)
{}
FileLoadError::~FileLoadError() = default;

std::string FileLoadError::file_name() const
{
    return file_name_;
}

PreconditionError::PreconditionError(const std::string& function, const std::string& message)
    : Error("liborvel precondition violated. Function " + function + ": " + message)
{}
PreconditionError::~PreconditionError() = default;

UnknownOptionError::UnknownOptionError(const std::string& option_name) : Error("Unknown option " + option_name)
{}
UnknownOptionError::~UnknownOptionError() = default;

DisallowedOptionValueError::DisallowedOptionValueError(const std::string& option_name, const std::string& value)
    : Error("Option " + option_name + " does not allow the value " + value)
{}
DisallowedOptionValueError::~DisallowedOptionValueError() = default;

} // namespace Orvel
