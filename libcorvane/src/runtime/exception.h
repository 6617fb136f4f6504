#pragma once

#include <stdexcept>
#include <string>

namespace Corvane {

// Base of the engine's recoverable failures.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::string const& message) : std::runtime_error(message) {}
    ~Exception() override = default;
};

} // namespace Corvane
