#pragma once

// The engine's process-wide options (worker counts, storage, compiler and
// evaluator settings) as objects: each has a name, a description, a default,
// possibly a list of allowed values, and a current value read and set as text.

#include <memory>
#include <string>
#include <vector>

#include "orvel/export.h"

namespace Orvel {

// One option. The objects live in the list options() builds once and keeps to
// the end of the process; every operation asks the engine's registry when it
// is called. The registry locks each read and each change, so threads may read
// and set options at once; setting an option while another thread checks or
// compiles is not allowed.
class ORVEL_EXPORT Option {
public:
    virtual ~Option();

    // Empty when any value the option's check accepts is allowed.
    virtual std::vector<std::string> allowed_values() const = 0;
    virtual std::string default_value() const = 0;
    // The value set, else the default; only its first blank-delimited word,
    // which is what the engine reads.
    virtual std::string get() const = 0;
    virtual std::string description() const = 0;
    virtual std::string name() const = 0;
    // Raises DisallowedOptionValueError, and keeps the value, when the option
    // refuses the text.
    virtual void set(const std::string& value) = 0;

    // Every option registered when this is first called, by name in ascending
    // byte order. Options registered later are not listed. Any thread may call it.
    static const std::vector<std::shared_ptr<Option>>& options();
    // The entry of options() of that name; UnknownOptionError when there is none.
    static const std::shared_ptr<Option>& get_option(const std::string& name);
};

} // namespace Orvel
