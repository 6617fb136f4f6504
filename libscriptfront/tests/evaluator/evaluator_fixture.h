#pragma once
// Loads scripts through the front end's stages and evaluates expressions in the loaded session.
#include <string>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/names/session.h"

namespace ScriptFront::Testing {

class Script {
public:
    explicit Script(const std::string& text = "", EvaluatorOptions options = {});
    // Loads another script into the same session (throws FrontEndError; the session stays as it was).
    void load(const std::string& text);
    // The expression's value, unevaluated.
    Value value(const std::string& expression);
    // The expression's value printed in canonical form.
    std::string print(const std::string& expression, const CancellationFlag* cancellation = nullptr);
    // The error text the expression's evaluation raises ("" when it succeeds).
    std::string error(const std::string& expression);

    BasicCSPMMonad& monad() { return monad_; }
    EnvironmentPtr environment() const { return monad_.getSession().evaluator; }

private:
    BasicCSPMMonad monad_;
};

} // namespace ScriptFront::Testing
