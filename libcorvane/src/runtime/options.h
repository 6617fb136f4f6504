#pragma once

#include "runtime/option_text.h"

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace boost::program_options {
class options_description;
class variables_map;
} // namespace boost::program_options

namespace Corvane {

template <typename T>
class Option;

// The process-wide registry of named settings. Libraries register their options
// while they load; front ends set values as text; components read a value where
// they use it. Values are kept as text and parsed on every read. Any thread may
// read and set values at any time: a reader-writer lock guards the records,
// the values and the notifiers, and notifiers and validators run without it.
// Options are registered while the libraries load, before other threads read
// them: a record handed out by option_information stays valid.
class Options {
public:
    // Returns the empty text when the candidate value is acceptable, else the message.
    using Validator = std::function<std::string(std::string const&)>;
    using Notifier = std::function<void()>;

    struct OptionInformation {
        std::string name;
        std::string description;
        std::string default_value;
        std::vector<std::string> allowed_values; // empty: anything the validator accepts
        bool requires_reload = false;
        bool requires_restart = false;
        Validator validator;
    };

    static Options& shared_instance();

    // Registers the option, replacing an earlier record of the same name (a value
    // set for it stays set). An empty validator means: the text must read as a T
    // and, when allowed values are given, equal one of their texts exactly.
    template <typename T>
    static Option<T> add_option(std::string const& name, T const& default_value, std::string const& description,
                                std::vector<T> const& allowed_values, Validator validator, bool requires_reload,
                                bool requires_restart);

    // Empty on success; otherwise the validator's message, and nothing changes.
    // Runs the option's notifiers after every successful call.
    static std::string set_value(std::string const& name, std::string const& value);
    // Reverts the option to its default; runs no notifier.
    static void reset_value(std::string const& name);

    template <typename T>
    static T value(std::string const& name);
    template <typename T>
    static T value(Option<T> const& option);
    // The whole text of the option's value (the value set, else the default), as
    // stored: value<std::string> reads only its first blank-delimited word.
    static std::string value_text(std::string const& name);

    static std::map<std::string, OptionInformation> available_options();
    // Null when no option of that name is registered.
    static OptionInformation const* option_information(std::string const& name);

    // Identifiers only grow; a removed notifier keeps its identifier.
    static unsigned int add_notifier(std::string const& name, Notifier callback);
    static void remove_notifier(unsigned int identifier);

    // One switch per option: the name with "." and "_" turned into "-".
    static boost::program_options::options_description setup_command_line_options();
    // Applies every switch given, in name order; stops at the first refusal and
    // returns "<switch>: <message>", else the empty text.
    static std::string process_command_line_options(boost::program_options::variables_map const& variables);

private:
    Options() = default;

    static std::string switch_name(std::string const& option_name);
    static void register_option(OptionInformation information);
    static std::string allowed_value_check(std::string const& name, std::string const& text);

    mutable std::shared_mutex mutex_;
    std::map<std::string, std::string> set_values_;
    std::map<std::string, OptionInformation> registered_options_;
    std::vector<std::pair<std::string, Notifier>> notifiers_;
};

// The typed handle of one registered option.
template <typename T>
class Option {
public:
    explicit Option(std::string name) : name_(std::move(name)) {}

    std::string const& name() const { return name_; }
    T value() const { return Options::value<T>(name_); }

private:
    std::string name_;
};

inline constexpr char const* could_not_parse_message = "Could not parse the value.";

template <typename T>
Option<T> Options::add_option(std::string const& name, T const& default_value, std::string const& description,
                              std::vector<T> const& allowed_values, Validator validator, bool requires_reload,
                              bool requires_restart)
{
    OptionInformation information;
    information.name = name;
    information.description = description;
    information.default_value = write_option_text(default_value);
    for (T const& allowed : allowed_values)
        information.allowed_values.push_back(write_option_text(allowed));
    information.requires_reload = requires_reload;
    information.requires_restart = requires_restart;
    if (validator) {
        information.validator = std::move(validator);
    } else {
        information.validator = [name](std::string const& text) -> std::string {
            T parsed{};
            if (!read_whole_option_text(text, parsed))
                return could_not_parse_message;
            return allowed_value_check(name, text);
        };
    }
    register_option(std::move(information));
    return Option<T>(name);
}

template <typename T>
T Options::value(std::string const& name)
{
    T result{};
    read_option_text(value_text(name), result);
    return result;
}

template <typename T>
T Options::value(Option<T> const& option)
{
    return value<T>(option.name());
}

} // namespace Corvane
