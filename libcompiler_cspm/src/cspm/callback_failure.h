#pragma once
// How the callbacks of the flat interface keep C++ exceptions on this side: each callback runs its
// body through `guard`, which catches whatever the body throws, records the failure's text for the
// calling thread (the bridge fetches it with corvane_callback_take_error) and returns the callback's
// failure value. Whatever the body had made is owned by its locals, so unwinding frees it.
#include <optional>
#include <string>
#include <utility>

namespace Corvane::ProcessCompiler {
class Session;
}

namespace Corvane::ProcessCompiler::CSP {

// Records the text of a failure on the calling thread; a later failure replaces an earlier one.
void record_callback_failure(std::string text) noexcept;
// The recorded text, forgotten; nothing when no failure was recorded since the last call.
std::optional<std::string> take_callback_failure();
// The text of the exception in flight (call only inside a catch); compiler errors print with the
// session, when one is given.
std::string current_exception_text(Session const* session);

// Runs `body`; on an exception records it and returns `failed`. Any thread.
template <class Result, class Body>
Result guard(Session const* session, Result failed, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        std::string text;
        try {
            text = current_exception_text(session);
        } catch (...) {}
        record_callback_failure(std::move(text));
        return failed;
    }
}

// The same for a callback without a result.
template <class Body>
void guard(Session const* session, Body&& body) noexcept
{
    guard(session, 0, [&] {
        std::forward<Body>(body)();
        return 0;
    });
}

} // namespace Corvane::ProcessCompiler::CSP
