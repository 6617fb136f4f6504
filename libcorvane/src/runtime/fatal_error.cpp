/*
 * Ends the process on failures it cannot continue from: panic and system_error each print a report
 * to standard error and abort, and assertion_failure composes its text and passes it to panic.
 * safe_malloc differs in that it throws, so its callers can still unwind.
 */
#include "runtime/fatal_error.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "runtime/out_of_memory.h"

namespace Corvane {

std::mutex error_mutex;

void panic(std::string const& message)
{
    // The lock is never released: a second fatal error waits here until abort.
    std::unique_lock<std::mutex> lock(error_mutex);
    std::cerr << "panic: the program has detected an inconsistent internal state.\n"
              << "    This means that there is a bug in orvel, not a bug in your input script.\n"
              << "\n"
              << "    In particular, please include the input script that caused this error and a brief\n"
              << "    description of how to reproduce the problem. Please also include the following message:\n"
              << "\n"
              << "        " << message << std::endl;
    // release() detaches the guard without unlocking, so the mutex stays held up to the abort.
    lock.release();
    std::abort();
}

void assertion_failure(std::string const& expression, std::string const& function, unsigned int line,
                       std::string const& file)
{
    panic("\nAssertion failed:\n    " + expression + "\n\n    In: " + function + "\n\n    On line " +
          std::to_string(line) + " of " + file);
}

void system_error(std::string const& message, int error_number)
{
    std::unique_lock<std::mutex> lock(error_mutex);
    std::cerr << "Orvel is unable to continue. The following error was detected:\n" << message << std::endl;
    // Zero means that no system error belongs to the message.
    if (error_number != 0)
        std::cerr << std::strerror(error_number) << std::endl;
    lock.release();
    std::abort();
}

void* safe_malloc(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    // malloc may return null for zero bytes, so null counts as failure only for a non-empty
    // request.
    if (block == nullptr && bytes != 0)
        throw_out_of_memory("allocate", bytes);
    return block;
}

} // namespace Corvane
