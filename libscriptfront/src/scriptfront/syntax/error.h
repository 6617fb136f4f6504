#pragma once
// The one error type of every front-end stage: a source error (a list of messages, each with an optional
// span), a panic (an internal failure with a text), or running out of memory (its text starts with
// outOfMemoryText).
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "scriptfront/syntax/source.h"

namespace ScriptFront {

struct ErrorMessage {
    std::optional<SourceSpan> span;
    std::string text;

    // "file:line:col-col: text", followed by the offending source line and a marker under the span when
    // the span lies on one line.
    std::string toString() const;
};

// How the text of every out-of-memory error starts.
inline constexpr const char* outOfMemoryText = "Out of memory";

// Whether `text` is that of running out of memory.
bool isOutOfMemoryText(const std::string& text);

class FrontEndError : public std::exception {
public:
    enum class Kind { SourceError, Panic, OutOfMemory };

    static FrontEndError sourceError(std::vector<ErrorMessage> messages);
    static FrontEndError sourceError(const SourceSpan& span, std::string text);
    static FrontEndError panic(std::string text);
    // Running out of memory (or of room for a thread's stack); `text` starts with outOfMemoryText.
    static FrontEndError outOfMemory(std::string text);

    Kind kind() const { return kind_; }
    bool isPanic() const { return kind_ == Kind::Panic; }
    bool isOutOfMemory() const { return kind_ == Kind::OutOfMemory; }
    const std::vector<ErrorMessage>& messages() const { return messages_; }
    const std::string& panicText() const { return panicText_; }

    // The error's textual form: the messages one after another, each starting on a new line, or the panic text.
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    FrontEndError(Kind kind, std::vector<ErrorMessage> messages, std::string panicText);

    Kind kind_;
    std::vector<ErrorMessage> messages_;
    std::string panicText_;
    std::string text_;
};

} // namespace ScriptFront
