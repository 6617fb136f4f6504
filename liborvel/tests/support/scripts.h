#pragma once

// The scripts of liborvel's tests (tests/fixtures) and what the tests of
// sessions, assertions and debug contexts share: sessions loaded from them,
// and waiting for a condition that another thread makes true.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "orvel/assertions/assertion.h"
#include "orvel/session.h"

namespace Orvel::Testing {

inline std::filesystem::path fixture_path(std::string const& name)
{
    return std::filesystem::path(ORVEL_FIXTURES) / name;
}

inline std::string fixture_text(std::string const& name)
{
    std::ifstream file(fixture_path(name));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// big.csp: a deadlock check that fails only in its last ply, a few seconds'
// search. The sanitizer builds, ten to twenty times slower, count to
// `sanitized_top` instead of 9.
inline std::string big_script([[maybe_unused]] unsigned int sanitized_top)
{
    std::string text = fixture_text("big.csp");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    text.replace(text.find("K = 9"), 5, "K = " + std::to_string(sanitized_top));
#endif
    return text;
}

// A session of its own holding the fixture `name`.
inline std::shared_ptr<Session> loaded_fixture(std::string const& name)
{
    auto session = std::make_shared<Session>();
    session->load_file(fixture_path(name).string());
    return session;
}

inline std::shared_ptr<Session> loaded_text(std::string const& text)
{
    auto session = std::make_shared<Session>();
    session->load_strings_as_file("script.csp", {{"script.csp", text}});
    return session;
}

} // namespace Orvel::Testing
