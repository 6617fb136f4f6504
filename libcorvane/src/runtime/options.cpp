/*
 * Keeps the settings of the whole process as text in one shared object, where they are registered,
 * set, reset, read and watched by name. Default values sit in the registered records and set
 * values in a map of their own, so a set value hides the default without altering it. Setting runs
 * the validator, stores the text and then runs the callbacks for that name; command-line switches
 * go through the same path. An option has to be registered before it is set or read.
 */
#include "runtime/options.h"

#include "runtime/fatal_error.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/program_options.hpp>

#include <algorithm>

namespace po = boost::program_options;

namespace Corvane {

Options& Options::shared_instance()
{
    // Built on the first call, so code that registers options during static initialisation finds
    // it ready whatever the load order.
    static Options instance;
    return instance;
}

void Options::register_option(OptionInformation information)
{
    Options& registry = shared_instance();
    std::unique_lock<std::shared_mutex> const lock(registry.mutex_);
    // The key needs a copy of its own, because the record holding the name is moved from in the
    // next statement.
    std::string const name = information.name;
    registry.registered_options_.insert_or_assign(name, std::move(information));
}

// Takes the shared lock itself, which works because set_value runs validators with no lock held.
// The comparison is on text, not on parsed values: with "1" and "2" allowed, " 1" reads as a
// number but is refused here.
std::string Options::allowed_value_check(std::string const& name, std::string const& text)
{
    std::vector<std::string> allowed;
    {
        Options const& registry = shared_instance();
        std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
        auto const registered = registry.registered_options_.find(name);
        if (registered != registry.registered_options_.end())
            allowed = registered->second.allowed_values;
    }
    // An unregistered name and an option without a list both leave the copy empty, and both accept
    // the text.
    if (allowed.empty())
        return {};
    if (std::find(allowed.begin(), allowed.end(), text) != allowed.end())
        return {};
    return could_not_parse_message;
}

std::string Options::set_value(std::string const& name, std::string const& value)
{
    Options& registry = shared_instance();
    // The validator may read the registry (a check can depend on another
    // option), so it works on a copy of the record, without the lock.
    Validator validator;
    {
        std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
        auto const registered = registry.registered_options_.find(name);
        // An unknown name leaves by exception, so a returned message stands for a refusal by the
        // validator.
        if (registered == registry.registered_options_.end())
            throw std::bad_function_call();
        validator = registered->second.validator;
    }
    std::string message = validator(value);
    if (!message.empty())
        return message;
    {
        // The value is stored before the callbacks run, so a callback that reads the option sees
        // the new one.
        std::unique_lock<std::shared_mutex> const lock(registry.mutex_);
        registry.set_values_.insert_or_assign(name, value);
    }
    // A notifier may add or remove notifiers, or read options: each callback
    // is copied under the lock and runs without it.
    for (std::size_t i = 0;; ++i) {
        Notifier callback;
        {
            std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
            // The size is read again on each turn: a notifier added by a callback for this same
            // name is reached before the loop ends. Indexes stay valid because removal keeps the
            // slot.
            if (i >= registry.notifiers_.size())
                break;
            if (registry.notifiers_[i].first != name)
                continue;
            callback = registry.notifiers_[i].second;
        }
        // A removed notifier leaves an empty function behind, and calling that would throw.
        if (callback)
            callback();
    }
    return {};
}

void Options::reset_value(std::string const& name)
{
    Options& registry = shared_instance();
    std::unique_lock<std::shared_mutex> const lock(registry.mutex_);
    // Erasing a name that has no set value does nothing; reads then find the default in the
    // record.
    registry.set_values_.erase(name);
}

std::string Options::value_text(std::string const& name)
{
    Options const& registry = shared_instance();
    std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
    if (auto const set = registry.set_values_.find(name); set != registry.set_values_.end())
        return set->second;
    if (auto const registered = registry.registered_options_.find(name);
        registered != registry.registered_options_.end())
        return registered->second.default_value;
    panic("The option \"" + name + "\" is read but was never registered.");
}

std::map<std::string, Options::OptionInformation> Options::available_options()
{
    // Hands out a copy, so callers can loop over it and call back into the registry without
    // holding the lock.
    Options const& registry = shared_instance();
    std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
    return registry.registered_options_;
}

Options::OptionInformation const* Options::option_information(std::string const& name)
{
    Options const& registry = shared_instance();
    std::shared_lock<std::shared_mutex> const lock(registry.mutex_);
    auto const& options = registry.registered_options_;
    auto const registered = options.find(name);
    // The pointer outlives the lock. Map nodes do not move when other options are inserted, but
    // registering the same name again overwrites the record it points to.
    return registered == options.end() ? nullptr : &registered->second;
}

unsigned int Options::add_notifier(std::string const& name, Notifier callback)
{
    Options& registry = shared_instance();
    std::unique_lock<std::shared_mutex> const lock(registry.mutex_);
    auto& notifiers = registry.notifiers_;
    // The identifier is the position in the one list shared by all option names, starting at 0.
    auto const identifier = static_cast<unsigned int>(notifiers.size());
    notifiers.emplace_back(name, std::move(callback));
    return identifier;
}

void Options::remove_notifier(unsigned int identifier)
{
    Options& registry = shared_instance();
    std::unique_lock<std::shared_mutex> const lock(registry.mutex_);
    auto& notifiers = registry.notifiers_;
    CORVANE_ASSERT(identifier < notifiers.size());
    // Clearing the callback instead of erasing the entry keeps the later identifiers pointing at
    // their own entries. A callback may remove itself while it runs, since set_value calls a copy.
    notifiers[identifier].second = nullptr;
}

std::string Options::switch_name(std::string const& option_name)
{
    std::string name = option_name;
    // For example, "cache.max_size" becomes "cache-max-size".
    boost::replace_all(name, ".", "-");
    boost::replace_all(name, "_", "-");
    return name;
}

po::options_description Options::setup_command_line_options()
{
    unsigned const line_length = po::options_description::m_default_line_length;
    po::options_description description("Refinement Options", line_length, line_length / 2);
    for (auto const& [name, information] : available_options()) {
        std::string help = information.description;
        if (!information.allowed_values.empty()) {
            help += " Available options:";
            for (std::string const& allowed : information.allowed_values)
                help += "\n    " + allowed;
        }
        if (!information.default_value.empty())
            help += "\nDefaults to: " + information.default_value;
        // Each switch is declared as plain text whatever the option's type; the type check is left
        // to the validator in set_value.
        description.add_options()(switch_name(name).c_str(), po::value<std::string>(), help.c_str());
    }
    return description;
}

std::string Options::process_command_line_options(po::variables_map const& variables)
{
    // Collect the names first: a validator or notifier may register options.
    std::vector<std::string> names;
    for (auto const& entry : available_options())
        names.push_back(entry.first);
    for (std::string const& name : names) {
        std::string const switch_text = switch_name(name);
        if (variables.count(switch_text) == 0)
            continue;
        // The type asked for has to match the one declared in setup_command_line_options, or the
        // cast throws. Switches applied before a refused one keep their new values.
        std::string const message = set_value(name, variables[switch_text].as<std::string>());
        if (!message.empty())
            return switch_text + ": " + message;
    }
    return {};
}

} // namespace Corvane
