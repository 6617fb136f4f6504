/*
 * Keeps one pending failure text per thread and turns the exception in flight into such a text.
 * Because the slot is thread-local, a failure must be fetched on the thread where the callback
 * ran.
 */
#include "cspm/callback_failure.h"

#include <exception>
#include <typeinfo>

#include "errors/compiler_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

thread_local std::optional<std::string> callback_failure;

} // namespace

void record_callback_failure(std::string text) noexcept
{
    callback_failure = std::move(text);
}

std::optional<std::string> take_callback_failure()
{
    std::optional<std::string> text = std::exchange(callback_failure, std::nullopt);
    // An empty text still means a failure, for example after an exception of an unknown type, so
    // it gets a general message instead of looking like none.
    if (text && text->empty())
        *text = "A callback of the CSPM session failed.";
    return text;
}

std::string current_exception_text(Session const* session)
{
    try {
        throw;
    } catch (PreFormattedError const& error) {
        return error.text();
    } catch (CompilerError const& error) {
        if (session != nullptr)
            return error.to_string(session, false);
        return "The CSPM session could not make a compiler object.";
    } catch (OutOfMemoryError const& error) {
        return error.what();
    } catch (std::bad_alloc const&) {
        return "Out of memory";
    } catch (std::exception const& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

} // namespace Corvane::ProcessCompiler::CSP
