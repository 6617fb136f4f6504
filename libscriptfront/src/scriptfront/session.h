#pragma once
// The front end's session value: an immutable snapshot of everything the front end knows of what is
// loaded (the renamer's and type checker's environments, and the later stages' states). A step never
// changes a session; it yields a new one, and whoever runs it keeps the old one when the step fails, so a
// failed load or interactive statement leaves the previous environment usable.
#include <cstddef>
#include <memory>
#include <utility>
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
    std::shared_ptr<const TypeEnvironment> types;      // never null
    std::shared_ptr<const EvaluatorEnvironment> evaluator; // never null
};

// A session with nothing loaded: only the built-in names are bound.
Session newCSPMSession(const EvaluatorOptions& options = {});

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

// A CSPMMonad holding its session and warnings in place, for the driver and tests. `run` restores the
// session when the step throws.
class BasicCSPMMonad : public CSPMMonad {
public:
    explicit BasicCSPMMonad(Session session = newCSPMSession()) : session_(std::move(session)) {}

    const Session& getSession() const override { return session_; }
    void setSession(Session session) override { session_ = std::move(session); }
    void handleWarnings(std::vector<ErrorMessage> warnings) override { warnings_ = std::move(warnings); }

    const std::vector<ErrorMessage>& warnings() const { return warnings_; }
    std::vector<ErrorMessage> takeWarnings() { return std::exchange(warnings_, {}); }

    template <class Step>
    auto run(Step&& step) -> decltype(step(*this)) {
        Session saved = session_;
        try {
            return step(*this);
        } catch (...) {
            session_ = std::move(saved);
            throw;
        }
    }

private:
    Session session_;
    std::vector<ErrorMessage> warnings_;
};

} // namespace ScriptFront
