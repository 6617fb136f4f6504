#pragma once
// The front end's own way to start: a session with nothing loaded, and a CSPMMonad that holds one in
// place for the driver, the tests and the benchmarks. It sits above every stage (a new session needs
// each stage's empty environment and the process language installed); the stages themselves only know
// the session value of session.h.
#include <utility>
#include <vector>

#include "scriptfront/names/session.h"

namespace ScriptFront {

// A session with nothing loaded: only the built-in names are bound.
Session newCSPMSession(const EvaluatorOptions& options = {});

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
    auto run(Step&& step) -> decltype(step(*this))
    {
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
