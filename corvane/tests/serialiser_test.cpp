// The three back ends: exact bytes of JSON and XML, and random documents
// written in each format and read back by independent parsers (python3's json
// and xml.etree, yaml-cpp) that must give back the tree that was written.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <locale>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include <yaml-cpp/yaml.h>

#include "serialiser.h"

namespace Corvane {
namespace {

TEST(JSONSerialiser, WritesTheExactBytes)
{
    std::ostringstream out;
    JSONSerialiser json(out);
    json.start_dictionary();
    json.add_key_value("k", std::string("v"));
    json.start_array("a", "element");
    json.end_array();
    json.end_dictionary();
    // A comma stands before each entry but the first, and an empty array closes at once as "[]".
    EXPECT_EQ(out.str(), "{ \"k\": \"v\",\"a\": []}");

    std::ostringstream escaped;
    JSONSerialiser text(escaped);
    text.add_value(std::string("a/b\"c\xc3\xa9\x01\t\\"));
    EXPECT_EQ(escaped.str(), "\"a\\/b\\\"c\xc3\xa9\\u0001\\t\\\\\"");
}

TEST(XMLSerialiser, WritesTheExactBytes)
{
    std::ostringstream out;
    {
        XMLSerialiser xml(out, "file");
        xml.start_dictionary();
        // An XML name may not start with a digit, so the key "1" is written as the element i_1.
        xml.add_key_value("1", std::string("<&\n"));
        // A raw carriage return would be turned into a line end by an XML parser, so it is written
        // as &#13;. Byte 1 has no place in XML 1.0 and becomes U+FFFD, while the tab stays as it
        // is.
        xml.add_key_value("c", std::string("\r\x01\t"));
        xml.start_array("acceptances", "acceptance");
        // An array directly inside an array is written as <array>, not under the outer element
        // name "acceptance". Its own elements use the name given here.
        xml.start_array("compiled_event");
        xml.add_value(std::uint64_t{7});
        xml.end_array();
        xml.end_array();
        xml.start_array("warnings", "warning");
        xml.end_array();
        xml.end_dictionary();
    }
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?>\n<file><i_1>&lt;&amp;\n</i_1><c>&#13;\xEF\xBF\xBD\t</c><acceptances><array>"
              "<compiled_event>7</compiled_event></array></acceptances><warnings></warnings></file>");
}

// Groups digits by threes with a full stop and writes a decimal comma, as a German locale does.
struct GermanNumbers : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    // The character is the byte value 3, not the digit "3": it is a group size, and the last size
    // repeats, so 1234567 would become 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// A stream in a locale that groups digits (standard output takes the user's) gets the same bytes:
// a grouped count is no JSON number, and a reader of XML or YAML would read 1.234.567 as a text.
TEST(Serialisers, WriteNumbersWithoutTheStreamsGrouping)
{
    // Takes a factory because the three serialisers are built with different arguments. The same
    // calls then run on each of them.
    auto write = [](auto make) {
        std::ostringstream out;
        // The locale takes ownership of the facet and deletes it with its last copy, so the bare
        // new needs no matching delete.
        out.imbue(std::locale(std::locale::classic(), new GermanNumbers));
        {
            // The serialiser refers to the stream, so it ends in this inner scope, before the text
            // is taken and the stream goes away.
            auto serialiser = make(out);
            serialiser->start_dictionary();
            serialiser->add_key_value("visited_states", std::uint64_t{1234567});
            // A number used as a key takes its own path through the serialiser and must escape the
            // grouping too.
            serialiser->add_key_value(std::uint64_t{2000}, std::string("c.2000"));
            serialiser->start_array("trace", "compiled_event");
            serialiser->add_value(std::uint64_t{1000});
            serialiser->end_array();
            serialiser->end_dictionary();
        }
        return out.str();
    };
    EXPECT_EQ(write([](std::ostream& out) { return std::make_unique<JSONSerialiser>(out); }),
              "{ \"visited_states\": 1234567,\"2000\": \"c.2000\",\"trace\": [1000]}");
    EXPECT_EQ(write([](std::ostream& out) { return std::make_unique<XMLSerialiser>(out, "file"); }),
              "<?xml version=\"1.0\"?>\n<file><visited_states>1234567</visited_states><i_2000>c.2000</i_2000>"
              "<trace><compiled_event>1000</compiled_event></trace></file>");
    YAML::Node const yaml =
        YAML::Load(write([](std::ostream& out) { return std::make_unique<YAMLSerialiser>(out); }));
    // Read as a string, the scalar shows the digits that were written instead of a converted
    // number.
    EXPECT_EQ(yaml["visited_states"].as<std::string>(), "1234567");
    EXPECT_EQ(yaml["trace"][0].as<std::string>(), "1000");
}

// A document tree as the result documents use them.
struct Tree {
    // The kind decides which of the other members count. A leaf from RandomTrees has both value
    // and count filled, and only the one its kind names is written and compared.
    enum Kind { dictionary, array, text, number } kind = dictionary;
    std::string element_name; // arrays
    std::vector<std::pair<std::string, Tree>> items; // keys of dictionaries; arrays ignore them
    std::string value;
    std::uint64_t count = 0;
};

// Draws document trees from one seeded engine, so a failing document comes back on the next run of
// the same build. Each helper advances the shared engine, so adding or moving a draw changes every
// document after it.
class RandomTrees {
public:
    explicit RandomTrees(unsigned seed) : random_(seed) {}

    Tree document() { return dictionary(0); }

    // Values of random valid UTF-8 with the characters the formats must escape.
    std::string text(bool control_characters)
    {
        static std::string const special = "\"'\\/&<>\t\n";
        std::string out;
        // The length counts characters, not bytes: twelve characters of four bytes each make 48
        // bytes.
        int const length = pick(0, 12);
        for (int i = 0; i < length; ++i) {
            // Of ten equally likely kinds, 0 to 2 give printable ASCII, 3 to 5 a character that
            // needs escaping, 6 a control character where allowed, and the rest a multi-byte
            // character. With control characters off, 6 joins the last group.
            int const kind = pick(0, 9);
            if (kind < 3)
                out += static_cast<char>(pick(0x20, 0x7e));
            else if (kind < 6)
                out += special[static_cast<std::size_t>(pick(0, static_cast<int>(special.size()) - 1))];
            else if (kind == 6 && control_characters)
                out += static_cast<char>(pick(0, 0x1f));
            else
                append_utf8(out, code_point());
        }
        return out;
    }

private:
    // Both ends are included, so pick(0, 3) has four outcomes.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::uint32_t code_point()
    {
        // The cases yield UTF-8 sequences of two, three and four bytes in turn. The first range
        // starts above the control characters 0x80 to 0x9f, and the second stops before the
        // surrogates at 0xd800, which are not valid in UTF-8.
        switch (pick(0, 2)) {
        case 0: return static_cast<std::uint32_t>(pick(0xa0, 0x7ff));
        case 1: return static_cast<std::uint32_t>(pick(0x800, 0xd7ff));
        default: return static_cast<std::uint32_t>(pick(0x10000, 0x10ffff));
        }
    }

    // Expects a code point of at least 0x80, which code_point guarantees, and so has no one-byte
    // form. For example 0xe9 gives 0xc0 | 3 = 0xc3 and then 0x80 | 0x29 = 0xa9.
    static void append_utf8(std::string& out, std::uint32_t c)
    {
        if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        }
        out += static_cast<char>(0x80 | (c & 0x3f));
    }

    // Keys must not repeat within a dictionary, since expect_same compares sizes and entries one
    // by one. The index, at most 3, ends each key, so 12 at index 3 gives "123" and no other entry
    // can end in 3. About one key in four starts with a digit, which exercises the XML prefix.
    std::string key(std::size_t index)
    {
        static char const* const words[] = {"result", "event_map", "trace", "visited_states", "errors", "type"};
        if (pick(0, 3) == 0)
            return std::to_string(pick(0, 500)) + std::to_string(index);
        return std::string(words[pick(0, 5)]) + "_" + std::to_string(index);
    }

    Tree value(int depth)
    {
        // From depth 3 on only leaves are drawn, which bounds the recursion: at most three
        // containers are nested below the root dictionary.
        int const kind = depth >= 3 ? pick(2, 3) : pick(0, 3);
        if (kind == 0)
            return dictionary(depth + 1);
        if (kind == 1)
            return array(depth + 1);
        Tree leaf;
        leaf.kind = kind == 2 ? Tree::text : Tree::number;
        leaf.value = text(control_);
        // The factor lifts most counts above 32 bits, up to about 3.4e13, so a serialiser that
        // narrowed them would be caught. The cast comes first so that the product is computed in
        // 64 bits.
        leaf.count = static_cast<std::uint64_t>(random_()) * 7919u;
        return leaf;
    }

    Tree dictionary(int depth)
    {
        Tree tree;
        int const size = pick(0, 4);
        for (int i = 0; i < size; ++i)
            tree.items.emplace_back(key(static_cast<std::size_t>(i)), value(depth));
        return tree;
    }

    Tree array(int depth)
    {
        Tree tree;
        tree.kind = Tree::array;
        tree.element_name = pick(0, 1) ? "compiled_event" : "assertion";
        int const size = pick(0, 4);
        for (int i = 0; i < size; ++i)
            tree.items.emplace_back("", value(depth));
        return tree;
    }

public:
    // Must be set before the first document is drawn. The JSON and XML tests turn it on, while the
    // YAML test leaves it off and still gets tabs and line ends from the special characters.
    bool control_ = false;

private:
    std::mt19937 random_;
};

// Replays a tree as serialiser calls, depth first. The key is null for the root and for array
// elements, which selects the overloads without a key, and each start call is matched by its end
// call after the children.
void write_tree(Serialiser& out, Tree const& tree, std::string const* key)
{
    switch (tree.kind) {
    case Tree::dictionary:
        key ? out.start_dictionary(*key) : out.start_dictionary();
        for (auto const& [name, item] : tree.items)
            write_tree(out, item, &name);
        out.end_dictionary();
        break;
    case Tree::array:
        key ? out.start_array(*key, tree.element_name) : out.start_array(tree.element_name);
        for (auto const& item : tree.items)
            write_tree(out, item.second, nullptr);
        out.end_array();
        break;
    case Tree::text: key ? out.add_key_value(*key, tree.value) : out.add_value(tree.value); break;
    case Tree::number: key ? out.add_key_value(*key, tree.count) : out.add_value(tree.count); break;
    }
}

// JSON text with every non-ASCII character and control character as \u
// escapes: what python3's json.dumps writes with ensure_ascii.
std::string ascii_json(std::string const& text)
{
    std::string out = "\"";
    auto unicode = [&](std::uint32_t c) {
        char buffer[16];
        // Four lower-case digits with leading zeros, as python3 writes them; the texts are
        // compared literally.
        std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
        out += buffer;
    };
    // The loop has no increment because each round moves on by the length of the sequence it
    // decoded.
    for (std::size_t i = 0; i < text.size();) {
        auto const byte = static_cast<unsigned char>(text[i]);
        std::uint32_t c = byte;
        std::size_t length = 1;
        // The lead byte gives the length, tested from the highest range down. The text must be
        // valid UTF-8, since the following bytes are read unchecked: 0xc3 0xa9 gives 3, then (3 <<
        // 6) | 0x29 = 0xe9.
        if (byte >= 0xf0)
            c = byte & 0x07, length = 4;
        else if (byte >= 0xe0)
            c = byte & 0x0f, length = 3;
        else if (byte >= 0xc0)
            c = byte & 0x1f, length = 2;
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        // Each continue goes on with the outer loop, past the code below. The slash has no case
        // because json.dumps leaves it bare, although JSONSerialiser escapes it.
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (c >= 0x10000) {
            unicode(0xd800 + ((c - 0x10000) >> 10));
            unicode(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else if (c < 0x20 || c > 0x7e) {
            unicode(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The JSON tree as python3 gives it back: dictionaries as lists of pairs.
std::string expected_json(Tree const& tree)
{
    switch (tree.kind) {
    case Tree::text: return ascii_json(tree.value);
    case Tree::number: return std::to_string(tree.count);
    default: break;
    }
    // A dictionary with k = "v" becomes [["k","v"]], so the order of its keys is compared too.
    // Empty containers of both kinds become "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < tree.items.size(); ++i) {
        if (i)
            out += ",";
        if (tree.kind == Tree::dictionary)
            out += "[" + ascii_json(tree.items[i].first) + "," + expected_json(tree.items[i].second) + "]";
        else
            out += expected_json(tree.items[i].second);
    }
    return out + "]";
}

std::string xml_name(std::string const& key)
{
    return !key.empty() && key[0] >= '0' && key[0] <= '9' ? "i_" + key : key;
}

// A text as an XML parser gives it back: the control characters that XML cannot hold (all but tab,
// line end and carriage return) were written as U+FFFD.
std::string xml_text(std::string const& text)
{
    std::string out;
    for (char const c : text) {
        // Without the cast, a byte such as 0xc3 would be negative where char is signed and would
        // be taken for a control character.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// The XML tree as python3 gives it back: each element as [tag, text, children].
std::string expected_xml(Tree const& tree, std::string const& tag)
{
    if (tree.kind == Tree::text || tree.kind == Tree::number)
        return "[" + ascii_json(tag) + "," +
               ascii_json(tree.kind == Tree::text ? xml_text(tree.value) : std::to_string(tree.count)) + ",[]]";
    // The text of a container is empty because XMLSerialiser puts no white space between elements.
    // Any indentation would show up here as a difference.
    std::string out = "[" + ascii_json(tag) + ",\"\",[";
    for (std::size_t i = 0; i < tree.items.size(); ++i) {
        if (i)
            out += ",";
        auto const& [key, item] = tree.items[i];
        std::string child = tree.kind == Tree::dictionary ? xml_name(key) : xml_name(tree.element_name);
        // Follows the naming in the exact-bytes test: only an array inside an array is called
        // "array", while a dictionary or a leaf there takes the element name.
        if (tree.kind == Tree::array && item.kind == Tree::array)
            child = "array";
        out += expected_xml(item, child);
    }
    return out + "]]";
}

// What python3 prints for each NUL-separated document.
std::vector<std::string> python_reads(std::string const& documents, std::string const& program)
{
    std::string const path = testing::TempDir() + "serialiser_documents_" + std::to_string(::getpid());
    // The temporary stream closes at the end of this statement, so the documents are on disk
    // before python3 opens them.
    std::ofstream(path, std::ios::binary) << documents;
    // The shell reads the program between single quotes, so the program text must not contain one.
    std::string const command = "python3 -c '" + program + "' " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    // Without a pipe the result is empty, and the callers' size check fails.
    if (pipe == nullptr)
        return lines;
    std::string line;
    // The variable is an int so that EOF stays distinct from byte 0xff. Each document is one line
    // because json.dumps escapes line ends inside texts.
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // Waits for python3 to end, so the file is not removed while it is in use.
    pclose(pipe);
    std::remove(path.c_str());
    return lines;
}

constexpr int document_count = 1000;

TEST(Serialisers, RandomJSONDocumentsParseBack)
{
    RandomTrees trees(17);
    trees.control_ = true;
    std::string documents;
    std::vector<std::string> expected;
    for (int i = 0; i < document_count; ++i) {
        Tree const tree = trees.document();
        std::ostringstream out;
        JSONSerialiser json(out);
        write_tree(json, tree, nullptr);
        // The NUL is added as a char, since a "\0" literal would append nothing. Both formats
        // escape or replace NUL inside texts, so it can only separate. It also ends the last
        // document, which is why the python code drops the empty piece after it.
        documents += out.str() + '\0';
        expected.push_back(expected_json(tree));
    }
    std::vector<std::string> const read =
        python_reads(documents, "import json,sys\n"
                                "for d in open(sys.argv[1],encoding=\"utf-8\").read().split(\"\\0\")[:-1]:\n"
                                "  print(json.dumps(json.loads(d,object_pairs_hook=lambda p:[list(x) for x in p]),"
                                "separators=(\",\",\":\")))");
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], expected[i]) << "document " << i;
}

TEST(Serialisers, RandomXMLDocumentsParseBack)
{
    RandomTrees trees(18);
    trees.control_ = true;
    std::string documents;
    std::vector<std::string> expected;
    for (int i = 0; i < document_count; ++i) {
        Tree const tree = trees.document();
        std::ostringstream out;
        XMLSerialiser xml(out, "file");
        write_tree(xml, tree, nullptr);
        // The text is taken while the serialiser still exists, so the closing root tag must be out
        // once write_tree returns.
        documents += out.str() + '\0';
        expected.push_back(expected_xml(tree, "file"));
    }
    std::vector<std::string> const read =
        python_reads(documents, "import json,sys,xml.etree.ElementTree as E\n"
                                "c=lambda e:[e.tag,e.text or \"\",[c(x) for x in e]]\n"
                                "for d in open(sys.argv[1],\"rb\").read().split(b\"\\0\")[:-1]:\n"
                                "  print(json.dumps(c(E.fromstring(d)),separators=(\",\",\":\")))");
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], expected[i]) << "document " << i;
}

// Walks the parsed node and the tree together, building a path such as "document 5/trace_0/2" for
// messages. A failed ASSERT leaves only the current call, so the callers carry on.
void expect_same(YAML::Node const& node, Tree const& tree, std::string const& where)
{
    switch (tree.kind) {
    case Tree::text:
        ASSERT_TRUE(node.IsScalar()) << where;
        EXPECT_EQ(node.as<std::string>(), tree.value) << where;
        return;
    case Tree::number:
        ASSERT_TRUE(node.IsScalar()) << where;
        EXPECT_EQ(node.as<std::uint64_t>(), tree.count) << where;
        return;
    case Tree::array:
        // An empty array may read back as null; its size is then 0, which the next check accepts.
        ASSERT_TRUE(node.IsSequence() || (tree.items.empty() && node.IsNull())) << where;
        ASSERT_EQ(node.size(), tree.items.size()) << where;
        for (std::size_t i = 0; i < tree.items.size(); ++i)
            expect_same(node[i], tree.items[i].second, where + "/" + std::to_string(i));
        return;
    case Tree::dictionary:
        ASSERT_TRUE(node.IsMap()) << where;
        ASSERT_EQ(node.size(), tree.items.size()) << where;
        std::size_t i = 0;
        // Entries are compared by position, so the order of keys counts. The size check above
        // keeps the index within the tree's items.
        for (auto const& entry : node) {
            EXPECT_EQ(entry.first.as<std::string>(), tree.items[i].first) << where;
            expect_same(entry.second, tree.items[i].second, where + "/" + tree.items[i].first);
            ++i;
        }
        return;
    }
}

TEST(Serialisers, RandomYAMLDocumentsParseBack)
{
    RandomTrees trees(19);
    for (int i = 0; i < document_count; ++i) {
        Tree const tree = trees.document();
        std::ostringstream out;
        {
            // The serialiser is destroyed before the text is read, so anything it writes at its
            // end is included.
            YAMLSerialiser yaml(out);
            write_tree(yaml, tree, nullptr);
        }
        YAML::Node const node = YAML::Load(out.str());
        expect_same(node, tree, "document " + std::to_string(i));
        // Stops at the first document that differs and prints it whole, since a failure inside
        // expect_same does not end this test by itself.
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << out.str();
            return;
        }
    }
}

} // namespace
} // namespace Corvane
