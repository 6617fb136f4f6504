#pragma once
// The front end's session value: an immutable snapshot of everything the front end knows of what is
// loaded (the renamer's and type checker's environments, and the later stages' states). A step never
// changes a session; it yields a new one, and whoever runs it keeps the old one when the step fails, so a
// failed load or interactive statement leaves the previous environment usable. It lives with the renamer,
// the first stage that keeps its state here, so that every stage can include it; starting a session
// (basic_cspm_monad.h) sits above all of them.
#include <cstddef>
#include <memory>
#include <vector>

#include "scriptfront/syntax/error.h"

namespace ScriptFront {

class RenamerEnvironment;
class TypeEnvironment;
class EvaluatorEnvironment;

struct EvaluatorOptions {
    bool recordStackTraces = false;
    size_t evaluationStackSize = 0; // bytes of stack of evaluation threads; 0 for the default
};

struct Session {
    EvaluatorOptions options;
    std::shared_ptr<const RenamerEnvironment> renamer; // never null
    std::shared_ptr<const TypeEnvironment> types; // never null
    std::shared_ptr<const EvaluatorEnvironment> evaluator; // never null
};

// What a front-end step runs over: the current session, which the step may replace, and where its
// warnings go. A step that throws has no effect a caller need undo other than the session it set, so the
// caller restores the session it held before the step.
class CSPMMonad {
public:
    virtual ~CSPMMonad() = default;
    virtual const Session& getSession() const = 0;
    virtual void setSession(Session session) = 0;
    // Replaces the pending warnings by `warnings` (each a message with its span).
    virtual void handleWarnings(std::vector<ErrorMessage> warnings) = 0;
};

} // namespace ScriptFront
