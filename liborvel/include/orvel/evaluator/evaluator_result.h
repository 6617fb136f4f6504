#pragma once

// The result of an evaluation in a session together with the warnings the
// script's front end gave while making it: a printed value, a machine or an
// assertion.

#include <string>
#include <utility>
#include <vector>

namespace Orvel::Evaluator {

template <typename Result>
class EvaluatorResult {
public:
    EvaluatorResult(std::vector<std::string> warnings, Result result)
        : result_(std::move(result)), warnings_(std::move(warnings))
    {}

    const Result& result() const { return result_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    Result result_;
    std::vector<std::string> warnings_;
};

} // namespace Orvel::Evaluator
