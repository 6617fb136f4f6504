#pragma once
// A bridge session driven through the flat interface, with the conversions tests need: texts to and from
// UTF-32, the loaded assertions and print statements, and values of expressions in the session.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cspm/flat_interface.h"
#include "flat_texts.h"
#include "scriptfront/evaluation/value.h"
#include "stand_ins.h"

namespace Corvane::CSPMBridge::Testing {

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
    // A new process handle for a process expression (cspm_session_parse_process); null on failure.
    cspm_handle parseProcess(const std::string& expression);
    // A per-thread handle, released with the session.
    cspm_handle thread();
    // The error a call on the per-thread handle stored, handed out.
    std::string threadError();

private:
    cspm_handle handle_;
    cspm_handle thread_ = nullptr;
    std::vector<StandInAssertion*> assertions_;
};

// Holds one reference to a stand-in process (none for null).
class ProcessRef {
public:
    explicit ProcessRef(void* process = nullptr) : process_(static_cast<StandInProcess*>(process))
    {
        if (process_)
            process_->retain();
    }
    ~ProcessRef()
    {
        if (process_)
            process_->release();
    }
    ProcessRef(const ProcessRef&) = delete;
    ProcessRef& operator=(const ProcessRef&) = delete;
    StandInProcess* operator->() const { return process_; }
    StandInProcess* get() const { return process_; }

private:
    StandInProcess* process_;
};

} // namespace Corvane::CSPMBridge::Testing
