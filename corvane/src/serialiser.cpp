// The JSON, XML and YAML back ends of the result documents.

#include "serialiser.h"

#include <cstdio>

#include "cspm/unicode_text.h"

namespace Corvane {

// Texts from outside the session (a path as given, an error naming one) are not always UTF-8, which
// every document format needs: each byte that begins no UTF-8 sequence becomes U+FFFD, as everywhere else.
using ProcessCompiler::CSP::valid_utf8;

// JSON

void JSONSerialiser::add_separator()
{
    // With no container open there is nothing to separate. Otherwise the first entry only turns
    // the flag to true and later ones write the comma, so three values come out as a,b,c. Callers
    // must do this before writing the entry and before pushing a flag for a container they open.
    if (has_entry_.empty())
        return;
    if (has_entry_.back())
        out_ << ',';
    else
        has_entry_.back() = true;
}

// Writes the text with its quotes, for keys and values alike. Bytes from 0x20 up that need no
// escape, multi-byte UTF-8 included, pass through unchanged.
void JSONSerialiser::escape(std::string const& text)
{
    out_ << '"';
    for (char const c : valid_utf8(text)) {
        switch (c) {
        case '"': out_ << "\\\""; break;
        case '\\': out_ << "\\\\"; break;
        case '/': out_ << "\\/"; break;
        case '\b': out_ << "\\b"; break;
        case '\f': out_ << "\\f"; break;
        case '\n': out_ << "\\n"; break;
        case '\r': out_ << "\\r"; break;
        case '\t': out_ << "\\t"; break;
        default:
            // Raw control characters are not allowed in a JSON string.
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out_ << code;
            } else {
                out_ << c;
            }
        }
    }
    out_ << '"';
}

void JSONSerialiser::start_dictionary()
{
    add_separator();
    out_ << "{ ";
    // The comma above was decided by the parent's flag; from here on the new container's own flag
    // counts, and it starts without entries.
    has_entry_.push_back(false);
}

void JSONSerialiser::start_dictionary(std::string const& name)
{
    add_separator();
    escape(name);
    out_ << ": {";
    has_entry_.push_back(false);
}

void JSONSerialiser::end_dictionary()
{
    out_ << '}';
    // Dropping the flag brings back the parent's, already true, so the next sibling gets its
    // comma. The check keeps an unmatched end from popping an empty vector.
    if (!has_entry_.empty())
        has_entry_.pop_back();
}

// The element name is for XML only; JSON array elements have no names.
void JSONSerialiser::start_array(std::string const&)
{
    add_separator();
    out_ << '[';
    has_entry_.push_back(false);
}

void JSONSerialiser::start_array(std::string const& name, std::string const&)
{
    add_separator();
    escape(name);
    out_ << ": [";
    has_entry_.push_back(false);
}

void JSONSerialiser::end_array()
{
    out_ << ']';
    if (!has_entry_.empty())
        has_entry_.pop_back();
}

void JSONSerialiser::add_key_value(std::string const& key, std::uint64_t value)
{
    add_separator();
    escape(key);
    out_ << ": " << std::to_string(value);
}

void JSONSerialiser::add_key_value(std::string const& key, std::string const& value)
{
    add_separator();
    escape(key);
    out_ << ": ";
    escape(value);
}

void JSONSerialiser::add_key_value(std::uint64_t key, std::string const& value)
{
    // JSON keys must be strings, so key 7 is written as "7".
    add_key_value(std::to_string(key), value);
}

void JSONSerialiser::add_value(std::string const& value)
{
    add_separator();
    escape(value);
}

void JSONSerialiser::add_value(std::uint64_t value)
{
    add_separator();
    out_ << std::to_string(value);
}

// XML

XMLSerialiser::XMLSerialiser(std::ostream& out, std::string const& root_name) : out_(out)
{
    out_ << "<?xml version=\"1.0\"?>\n";
    out_.flush();
    // The root name is stored but no element is opened yet; the first unnamed start_dictionary()
    // takes it from here.
    names_.push_back(escape_key(root_name));
}

// Turns 2nd into i_2nd. Only the first character is looked at, so the rest of a key must already
// be legal in an element name.
std::string XMLSerialiser::escape_key(std::string const& text)
{
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return "i_" + text;
    return text;
}

// Turns a<b into a&lt;b. Bytes of multi-byte characters are compared as unsigned, so they are not
// taken for control characters.
std::string XMLSerialiser::escape_value(std::string const& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char const c : valid_utf8(text)) {
        switch (c) {
        case '"': escaped += "&quot;"; break;
        case '&': escaped += "&amp;"; break;
        case '\'': escaped += "&apos;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        // A parser would read a raw carriage return as a line end.
        case '\r': escaped += "&#13;"; break;
        default:
            // XML 1.0 cannot hold the other control characters, not even as references: each is
            // written as the replacement character U+FFFD, so that the document stays well formed.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                escaped += "\xEF\xBF\xBD";
            else
                escaped += c;
        }
    }
    return escaped;
}

void XMLSerialiser::start_dictionary()
{
    // The innermost name is the root's at the top and the element name inside an array. It is
    // escaped a second time, which changes nothing, since an escaped name no longer starts with a
    // digit.
    start_dictionary(names_.empty() ? std::string() : names_.back());
}

void XMLSerialiser::start_dictionary(std::string const& name)
{
    // The escaped name is kept so that the end tag matches the start tag exactly.
    names_.push_back(escape_key(name));
    out_ << '<' << names_.back() << '>';
}

void XMLSerialiser::end_dictionary()
{
    if (names_.empty())
        return;
    out_ << "</" << names_.back() << '>';
    names_.pop_back();
}

void XMLSerialiser::start_array(std::string const& element_name)
{
    start_array("array", element_name);
}

// Pushes two names but opens only the first; the second waits for the elements. With names events
// and event, one value a gives <events><event>a</event></events>.
void XMLSerialiser::start_array(std::string const& name, std::string const& element_name)
{
    names_.push_back(escape_key(name));
    out_ << '<' << names_.back() << '>';
    names_.push_back(escape_key(element_name));
}

void XMLSerialiser::end_array()
{
    // An open array has two names on the stack, so fewer means there is none to close.
    if (names_.size() < 2)
        return;
    // The element name goes first and needs no end tag, because each element closed its own.
    names_.pop_back();
    out_ << "</" << names_.back() << '>';
    names_.pop_back();
}

void XMLSerialiser::add_key_value(std::string const& key, std::uint64_t value)
{
    add_key_value(key, std::to_string(value));
}

void XMLSerialiser::add_key_value(std::string const& key, std::string const& value)
{
    std::string const name = escape_key(key);
    out_ << '<' << name << '>' << escape_value(value) << "</" << name << '>';
}

void XMLSerialiser::add_key_value(std::uint64_t key, std::string const& value)
{
    add_key_value(std::to_string(key), value);
}

void XMLSerialiser::add_value(std::string const& value)
{
    // Inside an array the innermost name is the element name, so each value becomes one element of
    // that name.
    add_key_value(names_.empty() ? std::string() : names_.back(), value);
}

void XMLSerialiser::add_value(std::uint64_t value)
{
    add_value(std::to_string(value));
}

// YAML

YAMLSerialiser::YAMLSerialiser(std::ostream& out) : emitter_(out)
{
    // The emitter keeps writing to the stream until the destructor ends the document, so the
    // stream must outlive this object.
    emitter_ << YAML::BeginDoc;
}

YAMLSerialiser::~YAMLSerialiser()
{
    emitter_ << YAML::EndDoc;
}

void YAMLSerialiser::start_dictionary()
{
    emitter_ << YAML::BeginMap;
}

void YAMLSerialiser::start_dictionary(std::string const& name)
{
    // Key and Value tell the emitter which half of the pair comes next; the map opened here is the
    // value. The emitter tracks the nesting itself, so no stack is kept as in the other two
    // writers.
    emitter_ << YAML::Key << name << YAML::Value << YAML::BeginMap;
}

void YAMLSerialiser::end_dictionary()
{
    emitter_ << YAML::EndMap;
}

void YAMLSerialiser::start_array(std::string const&)
{
    // Sequence elements have no names in YAML, so the element name is not used.
    emitter_ << YAML::BeginSeq;
}

void YAMLSerialiser::start_array(std::string const& name, std::string const&)
{
    emitter_ << YAML::Key << name << YAML::Value << YAML::BeginSeq;
}

void YAMLSerialiser::end_array()
{
    emitter_ << YAML::EndSeq;
}

void YAMLSerialiser::add_key_value(std::string const& key, std::uint64_t value)
{
    emitter_ << YAML::Key << key << YAML::Value << value;
}

void YAMLSerialiser::add_key_value(std::string const& key, std::string const& value)
{
    // Only the encoding is repaired here; quoting and escaping are left to the emitter.
    emitter_ << YAML::Key << key << YAML::Value << valid_utf8(value);
}

void YAMLSerialiser::add_key_value(std::uint64_t key, std::string const& value)
{
    // The key goes out as a number, where the JSON writer has to turn it into text.
    emitter_ << YAML::Key << key << YAML::Value << valid_utf8(value);
}

void YAMLSerialiser::add_value(std::string const& value)
{
    emitter_ << valid_utf8(value);
}

void YAMLSerialiser::add_value(std::uint64_t value)
{
    emitter_ << value;
}

} // namespace Corvane
