#pragma once

// How many random cases a randomized test draws. The sanitizer builds run the
// tests ten to twenty times slower; there a heavy randomized test draws fewer
// cases through the same code paths, which is what those builds look at (memory
// errors, undefined behaviour and races show in code paths, not in case counts).
// The normal build draws them all. Define CORVANE_FEWER_RANDOM_CASES in a
// normal build to run the sanitizer builds' counts quickly.

namespace Corvane::Testing {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(CORVANE_SANITIZED_BUILD) || \
    defined(CORVANE_FEWER_RANDOM_CASES)
inline constexpr bool fewer_random_cases = true;
#else
inline constexpr bool fewer_random_cases = false;
#endif

// `normal` in the normal build, `sanitized` in a sanitizer build.
constexpr unsigned int random_cases(unsigned int normal, unsigned int sanitized)
{
    return fewer_random_cases ? sanitized : normal;
}

} // namespace Corvane::Testing
