#pragma once
// The fixture of the CSPM session's tests: a session over the bridge stub, checked at the end of each
// test for handles left unreleased and for outputs the session did not preset.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "bridge_stub.h"
#include "cspm/csp_event.h"
#include "cspm/csp_session.h"
#include "cspm/utf32_text.h"
#include "errors/compiler_error.h"

namespace Corvane::ProcessCompiler::CSP::Testing {

// An assertion a stubbed load hands over: it is its text.
class StubAssertion : public Assertion {
public:
    StubAssertion(Session& session, std::string const& text) : Assertion(session, "stub", text) {}
    std::uint8_t kind() const override { return 0; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task*, Canceller*) override { return nullptr; }
};

inline std::string text_of(Assertion const& assertion)
{
    return assertion.to_string({}, false);
}

// The text of the compiler error the call throws ("" when it throws none).
template <class Call>
std::string error_of(Call&& call)
{
    try {
        call();
    } catch (PreFormattedError const& error) {
        return error.text();
    }
    return "";
}

class StubbedSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        stub.reset();
        session = std::make_unique<CSPSession>();
    }
    void TearDown() override
    {
        session.reset();
        EXPECT_EQ(stub.live_handles(), 0) << "handles left unreleased";
        EXPECT_THAT(stub.faults(), ::testing::IsEmpty());
    }

    // The session's CSPEvent of the name, made by the stub as the bridge would.
    void* event(std::string const& name) { return stub.event(session->handle(), name); }
    unsigned int id(std::string const& name) { return session->compile_event(csp_event(event(name))); }
    // Each load hands over one assertion per text.
    void assertions_of_next_loads(std::vector<std::string> texts)
    {
        stub.make_assertions = [texts](void* csp_session) {
            std::vector<void*> made;
            for (std::string const& text : texts)
                made.push_back(new StubAssertion(*static_cast<CSPSession*>(csp_session), text));
            return made;
        };
    }
    std::vector<std::string> assertion_texts()
    {
        std::vector<std::string> texts;
        auto [begin, end] = session->assertions();
        for (auto it = begin; it != end; ++it)
            texts.push_back(text_of(**it));
        return texts;
    }

    BridgeStub& stub = BridgeStub::instance();
    std::unique_ptr<CSPSession> session;
};

// The failure the last callback of this thread recorded ("" when none).
inline std::string callback_error()
{
    cspm_char* text = corvane_callback_take_error();
    return text == nullptr ? "" : take_text(text);
}

} // namespace Corvane::ProcessCompiler::CSP::Testing
