#pragma once
// A bridge session driven through the flat interface, with the conversions tests need: texts to and from
// UTF-32, the loaded assertions and print statements, and values of expressions in the session.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cspm/flat_interface.h"
#include "scriptfront/evaluation/value.h"
#include "stand_ins.h"

namespace Corvane::CSPMBridge::Testing {

std::u32string utf32(const std::string& utf8);
// The UTF-8 form of a text the bridge made; frees it.
std::string takeText(cspm_char* text);
std::vector<std::string> takeTexts(cspm_char** texts, uint32_t count);
std::string examplePath(const std::string& name);

// Owns a session handle (freed at the end) and the assertions it fetched.
class BridgeSession {
public:
    BridgeSession();
    ~BridgeSession();
    BridgeSession(const BridgeSession&) = delete;
    BridgeSession& operator=(const BridgeSession&) = delete;

    cspm_handle handle() const { return handle_; }
    cspm_status loadString(const std::string& text);
    cspm_status loadFile(const std::string& path, std::vector<std::string>* files = nullptr);
    // The stored error, handed out.
    std::string error();
    std::vector<std::string> warnings();
    // The loaded script's assertions (kept until the session ends); status in `status`.
    std::vector<StandInAssertion*> assertions(cspm_status* status = nullptr);
    // Print statements as "location: expression".
    std::vector<std::string> printStatements();
    // The value of an expression in the session's current state (unevaluated).
    ScriptFront::Value value(const std::string& expression);

private:
    cspm_handle handle_;
    std::vector<StandInAssertion*> assertions_;
};

} // namespace Corvane::CSPMBridge::Testing
