#pragma once

// What evaluator events and process names share: a compiler object of one
// session, compared only with objects of the same session, hashed by the
// compiler's hash and printed the way the script writes it.

#include <memory>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "api/precondition.h"
#include "sessions/session.h"

namespace Orvel::Evaluator {

// Texts that name one kind of value in its checks.
struct SessionValueTexts {
    char const* equal;
    char const* not_equal;
    char const* to_string;
    char const* different_sessions;
};

// Holds a share of the compiler session, which so lives as long as the value,
// and one reference to the compiler object. Immutable.
template <typename Interface, typename CompilerObject, SessionValueTexts const& texts>
class SessionValue : public Interface {
public:
    using CompilerSession = Corvane::ProcessCompiler::Session;

    SessionValue(std::shared_ptr<CompilerSession> session, boost::intrusive_ptr<CompilerObject> object)
        : session_(std::move(session)), object_(std::move(object))
    {}

    bool operator==(const Interface& other) const override { return *object_ == same_session(other, texts.equal); }
    bool operator!=(const Interface& other) const override { return *object_ != same_session(other, texts.not_equal); }
    std::uint64_t hash_code() const override { return object_->hash_code(); }
    std::string to_string() const override
    {
        // Printing goes through the CSPM run-time.
        require_library_running(texts.to_string);
        return object_->to_string(session_.get(), false);
    }

    std::shared_ptr<CompilerSession> const& session() const { return session_; }
    boost::intrusive_ptr<CompilerObject> const& compiler_object() const { return object_; }

private:
    // The other value's compiler object, when it comes from this value's session.
    CompilerObject const& same_session(const Interface& other, char const* function) const
    {
        auto const* value = dynamic_cast<SessionValue const*>(&other);
        if (value == nullptr || value->session_ != session_)
            precondition_violated(function, texts.different_sessions);
        return *value->object_;
    }

    std::shared_ptr<CompilerSession> const session_;
    boost::intrusive_ptr<CompilerObject> const object_;
};

} // namespace Orvel::Evaluator
