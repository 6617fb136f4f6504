#pragma once

// The streaming writers of the result documents: one abstract writer that
// knows dictionaries, arrays and values, and its back ends for JSON, XML and
// YAML. Each writes as it is called; nothing is buffered beyond one call.
// Numbers are written in decimal without grouping whatever locale the stream
// has, so that a document is the same bytes in every locale.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <yaml-cpp/emitter.h>

namespace Corvane {

// A writer of nested dictionaries, arrays and values. Callers open and close
// containers in balanced pairs; the writers do not check it. Owned by the code
// that writes one file's documents; one thread.
class Serialiser {
public:
    virtual ~Serialiser() = default;
    // An unnamed dictionary: the top-level document or an element of an array.
    virtual void start_dictionary() = 0;
    // A dictionary that is the value of the key.
    virtual void start_dictionary(std::string const& name) = 0;
    virtual void end_dictionary() = 0;
    // An unnamed array (an element of an array) whose elements are named element_name.
    virtual void start_array(std::string const& element_name) = 0;
    virtual void start_array(std::string const& name, std::string const& element_name) = 0;
    virtual void end_array() = 0;
    virtual void add_key_value(std::string const& key, std::uint64_t value) = 0;
    virtual void add_key_value(std::string const& key, std::string const& value) = 0;
    virtual void add_key_value(std::uint64_t key, std::string const& value) = 0;
    virtual void add_value(std::string const& value) = 0;
    virtual void add_value(std::uint64_t value) = 0;
};

// JSON on one line. Owned as its base; one thread.
class JSONSerialiser : public Serialiser {
public:
    explicit JSONSerialiser(std::ostream& out) : out_(out) {}
    void start_dictionary() override;
    void start_dictionary(std::string const& name) override;
    void end_dictionary() override;
    void start_array(std::string const& element_name) override;
    void start_array(std::string const& name, std::string const& element_name) override;
    void end_array() override;
    void add_key_value(std::string const& key, std::uint64_t value) override;
    void add_key_value(std::string const& key, std::string const& value) override;
    void add_key_value(std::uint64_t key, std::string const& value) override;
    void add_value(std::string const& value) override;
    void add_value(std::uint64_t value) override;

private:
    // A comma before every entry of a container but its first.
    void add_separator();
    void escape(std::string const& text);

    std::ostream& out_;
    // One per open container: whether it already holds an entry.
    std::vector<bool> has_entry_;
};

// XML without indentation: keys become elements, arrays elements holding
// elements of their element name. Owned as its base; one thread.
class XMLSerialiser : public Serialiser {
public:
    XMLSerialiser(std::ostream& out, std::string const& root_name);
    void start_dictionary() override;
    void start_dictionary(std::string const& name) override;
    void end_dictionary() override;
    void start_array(std::string const& element_name) override;
    void start_array(std::string const& name, std::string const& element_name) override;
    void end_array() override;
    void add_key_value(std::string const& key, std::uint64_t value) override;
    void add_key_value(std::string const& key, std::string const& value) override;
    void add_key_value(std::uint64_t key, std::string const& value) override;
    void add_value(std::string const& value) override;
    void add_value(std::uint64_t value) override;

private:
    // An element name may not start with a digit: such keys get "i_" in front.
    static std::string escape_key(std::string const& text);
    // The five markup characters become entities, a carriage return a character reference, and
    // every other control character but tab and line end U+FFFD.
    static std::string escape_value(std::string const& text);

    std::ostream& out_;
    std::vector<std::string> names_;
};

// YAML through yaml-cpp's emitter, one YAML document per writer. Owned as its
// base; one thread.
class YAMLSerialiser : public Serialiser {
public:
    explicit YAMLSerialiser(std::ostream& out);
    ~YAMLSerialiser() override;
    void start_dictionary() override;
    void start_dictionary(std::string const& name) override;
    void end_dictionary() override;
    void start_array(std::string const& element_name) override;
    void start_array(std::string const& name, std::string const& element_name) override;
    void end_array() override;
    void add_key_value(std::string const& key, std::uint64_t value) override;
    void add_key_value(std::string const& key, std::string const& value) override;
    void add_key_value(std::uint64_t key, std::string const& value) override;
    void add_value(std::string const& value) override;
    void add_value(std::uint64_t value) override;

private:
    YAML::Emitter emitter_;
};

} // namespace Corvane
