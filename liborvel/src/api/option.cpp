#include "api/option.h"

#include <memory>
#include <utility>

#include "orvel/error.h"
#include "runtime/options.h"

namespace Orvel {

namespace {

// The registry never forgets an option, so the record of a listed name is always there.
Corvane::Options::OptionInformation const& information(std::string const& name)
{
    Corvane::Options::OptionInformation const* record = Corvane::Options::option_information(name);
    if (record == nullptr)
        throw UnknownOptionError(name);
    return *record;
}

std::vector<std::shared_ptr<Option>> registered_options()
{
    std::vector<std::shared_ptr<Option>> list;
    for (auto const& entry : Corvane::Options::available_options())
        list.push_back(std::make_shared<OptionImplementation>(entry.first));
    return list;
}

} // namespace

Option::~Option() = default;

const std::vector<std::shared_ptr<Option>>& Option::options()
{
    // Built by the first caller while any others wait; kept to the end of the process.
    static std::vector<std::shared_ptr<Option>> const list = registered_options();
    return list;
}

const std::shared_ptr<Option>& Option::get_option(const std::string& name)
{
    for (std::shared_ptr<Option> const& option : options()) {
        if (option->name() == name)
            return option;
    }
    throw UnknownOptionError(name);
}

OptionImplementation::OptionImplementation(std::string name) : name_(std::move(name))
{}

std::vector<std::string> OptionImplementation::allowed_values() const
{
    return information(name_).allowed_values;
}

std::string OptionImplementation::default_value() const
{
    return information(name_).default_value;
}

std::string OptionImplementation::get() const
{
    return Corvane::Options::value<std::string>(name_);
}

std::string OptionImplementation::description() const
{
    return information(name_).description;
}

std::string OptionImplementation::name() const
{
    return name_;
}

void OptionImplementation::set(const std::string& value)
{
    // The registry's own message is not passed on: the error names the option and the value.
    if (!Corvane::Options::set_value(name_, value).empty())
        throw DisallowedOptionValueError(name_, value);
}

} // namespace Orvel
