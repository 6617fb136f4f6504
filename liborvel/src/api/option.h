#pragma once

// The one implementation of Orvel::Option: a name in the engine's option
// registry, asked afresh on every call.

#include <string>
#include <vector>

#include "orvel/option.h"

namespace Orvel {

// Immutable; the registry it reads takes no lock (see Orvel::Option).
class OptionImplementation final : public Option {
public:
    explicit OptionImplementation(std::string name);

    std::vector<std::string> allowed_values() const override;
    std::string default_value() const override;
    std::string get() const override;
    std::string description() const override;
    std::string name() const override;
    void set(const std::string& value) override;

private:
    std::string const name_;
};

} // namespace Orvel
