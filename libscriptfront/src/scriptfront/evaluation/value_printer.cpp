/*
 * Turns values into text in two ways: as a layout document that can break over several lines, and
 * as one flat string. The document path handles tuples, sequences, sets and maps itself and hands
 * everything else to the flat writer, which recurses while appending to a single string. Both
 * force thunks as they meet them, so printing can run evaluation and can fail. The variant for
 * error messages cuts long lists and replaces most failures by a fixed text, and it is registered
 * with the evaluator during static initialisation.
 */
#include "scriptfront/evaluation/value_printer.h"

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/thunk.h"
#include "scriptfront/syntax/printer.h"

namespace ScriptFront {

std::string toUtf8(char32_t c)
{
    std::string out;
    appendUtf8(out, c);
    return out;
}

namespace {

// open, the items separated by commas as a filled paragraph (as many on a line as fit), close.
Doc fillList(const char* open, const std::vector<Doc>& items, const char* close)
{
    // Without items there is nothing to break between, so the brackets are joined directly, giving
    // for example <>.
    if (items.empty())
        return Doc(std::string(open) + close);
    Doc body = items[0];
    // Each line break gets a group of its own, so that one break can be taken while the others
    // stay flat. A single group around them all would break everywhere or nowhere.
    for (size_t i = 1; i < items.size(); ++i)
        body += Doc(",") + Doc::line().group() + items[i];
    // Nesting by the width of the opening bracket lines up continuation lines with the first item,
    // one column in for "<".
    return (Doc(open) + body.nest(static_cast<int>(std::string(open).size())) + Doc(close)).group();
}

// The limit acts only in write() and writeList(). doc() lays out tuples, sequences, sets and maps
// in full, and the limit affects just the parts that it passes to text().
class ValueDocPrinter {
public:
    // `limit`: the most elements of a sequence or set to print (0 for all); more print as "...".
    explicit ValueDocPrinter(bool brief, size_t limit = 0) : brief_(brief), limit_(limit) {}

    Doc doc(const Value& value)
    {
        Value v = value.forced();
        switch (v.kind()) {
        case ValueKind::Tuple: {
            std::vector<Doc> items;
            for (const Value& e : v.as<TupleValue>().elements)
                items.push_back(doc(e));
            return bracketList("(", items, ")");
        }
        case ValueKind::Seq: {
            std::vector<Value> elements = sequenceElements(v);
            // allCharacters() is true of an empty list, so emptiness is tested first; otherwise <>
            // would print as an empty string literal.
            if (!elements.empty() && allCharacters(elements))
                return Doc(text(v));
            std::vector<Doc> items;
            for (const Value& e : elements)
                items.push_back(doc(e));
            return fillList("<", items, ">");
        }
        case ValueKind::Set: {
            // Null means that the set is not listed, and the flat writer then gives its symbolic
            // form, such as {0..} or Int.
            const std::vector<Value>* elements = enumerable(v);
            if (!elements)
                return Doc(text(v));
            std::vector<Doc> items;
            items.reserve(elements->size());
            for (const Value& e : *elements)
                items.push_back(doc(e));
            return fillList("{", items, "}");
        }
        case ValueKind::Map: {
            const auto& entries = v.as<MapValue>().entries;
            if (entries.empty())
                return Doc("(| |)");
            std::vector<Doc> items;
            for (const auto& [k, x] : entries)
                items.push_back(doc(k) + " => " + doc(x));
            return bracketList("(| ", items, " |)");
        }
        default: return Doc(text(v));
        }
    }

    std::string text(const Value& value)
    {
        std::string out;
        write(value, out);
        return out;
    }

    // Appends to out rather than returning a string, so nested values build one buffer. An
    // exception from forcing a part leaves out partly written, which is harmless to text(), whose
    // buffer is local.
    void write(const Value& value, std::string& out)
    {
        Value v = value.forced();
        switch (v.kind()) {
        case ValueKind::Missing: out += "<missing>"; return;
        case ValueKind::Int: out += std::to_string(v.asInt()); return;
        case ValueKind::Bool: out += v.asBool() ? "true" : "false"; return;
        case ValueKind::Char: out += quoteChar(v.asChar()); return;
        case ValueKind::Tau: out += "\xCF\x84"; return; // τ
        case ValueKind::Tick: out += "\xE2\x9C\x93"; return; // ✓
        case ValueKind::Tuple: writeList("(", v.as<TupleValue>().elements, ")", out); return;
        case ValueKind::Seq: {
            std::vector<Value> elements;
            bool truncated = false;
            // Without a limit the whole sequence is collected, so the caller must know that it
            // ends.
            if (limit_ == 0) {
                elements = sequenceElements(v);
            } else {
                // A sequence may be infinite: take only what is printed.
                SeqCursor c(v);
                // With a limit of 20, a sequence of exactly 20 elements leaves the cursor at its
                // end and prints whole. One of 21 leaves an element behind and counts as
                // truncated. No more than that is needed to decide, so an endless sequence is
                // fine.
                for (; !c.atEnd() && elements.size() < limit_; c.advance())
                    elements.push_back(c.current());
                truncated = !c.atEnd();
            }
            if (truncated) {
                // The list holds exactly limit_ elements here, so writeList() does not cut it a
                // second time. A truncated sequence of characters is printed as a list and not as
                // a string literal.
                writeList("<", elements, ", ...>", out);
                return;
            }
            if (!elements.empty() && allCharacters(elements)) {
                std::string s;
                for (const Value& e : elements)
                    appendUtf8(s, e.forced().asChar());
                out += quoteString(s);
                return;
            }
            writeList("<", elements, ">", out);
            return;
        }
        case ValueKind::Set: writeSet(v.as<SetValue>(), out); return;
        case ValueKind::Map: {
            const auto& entries = v.as<MapValue>().entries;
            // Handled apart because the brackets used below carry their own inner spaces and would
            // leave two of them between the bars.
            if (entries.empty()) {
                out += "(| |)";
                return;
            }
            out += "(| ";
            for (size_t i = 0; i < entries.size(); ++i) {
                if (i)
                    out += ", ";
                write(entries[i].first, out);
                out += " => ";
                write(entries[i].second, out);
            }
            out += " |)";
            return;
        }
        case ValueKind::Dot: {
            const DotValue& d = v.as<DotValue>();
            bool first = true;
            // Without a symbol the text starts with the first field, and the flag keeps a leading
            // dot from being written.
            if (d.symbol) {
                out += d.symbol->name;
                first = false;
            }
            for (const Value& f : d.fields) {
                if (!first)
                    out += ".";
                first = false;
                writeDotField(f, out);
            }
            return;
        }
        case ValueKind::Function: {
            const FunctionValue& f = v.as<FunctionValue>();
            if (f.form == FunctionValue::Form::Closure && f.def->name.empty()) {
                out += "\\ ";
                uint32_t n = f.def->groupArities.empty() ? 0 : f.def->groupArities[0];
                const auto& clause = f.def->clauses.front();
                for (uint32_t i = 0; i < n; ++i) {
                    if (i)
                        out += ", ";
                    const CorePattern* p = clause.groups[0][i];
                    out += p->kind == CorePattern::Kind::Variable ? p->name : std::string("_");
                }
                out += " @ ...";
                return;
            }
            out += f.name;
            // Arguments already given to a function that still awaits more are shown after its
            // name, as in f(1, 2).
            if (!f.given.empty())
                writeList("(", f.given, ")", out);
            return;
        }
        case ValueKind::Extension: out += static_cast<const ExtensionObject&>(*v.heap()).print(brief_); return;
        default: out += "<internal>"; return;
        }
    }

private:
    // A field's range with more elements than this prints as {from..to}.
    static constexpr uint64_t maxListedRange = 100000;

    // The elements of a finite set (datatypes and Events enumerated), or null for an infinite one.
    static const std::vector<Value>* enumerable(const Value& set)
    {
        const SetValue& s = set.as<SetValue>();
        if (s.isExplicit())
            return &s.elements;
        // The difference is one less than the number of elements: 1 to 100000 gives 99999 and is
        // listed, while 0 to 100000 gives 100000 and is not. Subtracting as unsigned avoids signed
        // overflow for bounds that are far apart.
        if (s.form == SetValue::Form::Range && s.to >= s.from && uint64_t(s.to) - uint64_t(s.from) >= maxListedRange)
            return nullptr;
        // Forms beyond these four, such as Int or Seq(...), are always written symbolically.
        if (s.form != SetValue::Form::DataType && s.form != SetValue::Form::Events &&
            s.form != SetValue::Form::Tuples && s.form != SetValue::Form::Range)
            return nullptr;
        try {
            // An enumeration that fails with a FrontEndError is not an error for printing: the
            // null result makes the caller fall back to the symbolic form.
            return &setElements(set, {});
        } catch (const FrontEndError&) {
            return nullptr;
        }
    }

    static bool allCharacters(const std::vector<Value>& elements)
    {
        for (const Value& e : elements)
            if (e.forced().kind() != ValueKind::Char)
                return false;
        return true;
    }

    void writeList(const char* open, std::span<const Value> elements, const char* close, std::string& out)
    {
        out += open;
        // For 25 elements and a limit of 20, the inner call gets exactly 20, passes this test and
        // writes them without brackets; then the dots and the closing bracket follow. The limit
        // holds for each list separately, so nested lists are cut on their own.
        if (limit_ && elements.size() > limit_) {
            writeList("", elements.subspan(0, limit_), "", out);
            out += ", ...";
            out += close;
            return;
        }
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i)
                out += ", ";
            write(elements[i], out);
        }
        out += close;
    }

    void writeDotField(const Value& f, std::string& out)
    {
        // Fields print without brackets (c.B.1), except what would read differently.
        Value v = f.forced();
        // A field of -1 after c prints as c.(-1).
        if (v.kind() == ValueKind::Int && v.asInt() < 0) {
            out += "(" + std::to_string(v.asInt()) + ")";
            return;
        }
        write(v, out);
    }

    void writeSet(const SetValue& s, std::string& out)
    {
        switch (s.form) {
        case SetValue::Form::Explicit: writeList("{", s.elements, "}", out); return;
        case SetValue::Form::DataType:
        case SetValue::Form::Events:
            // Value::object wraps the set again because enumerable() and setElements() take a
            // Value. If the set cannot be listed, its name is printed instead.
            if (const std::vector<Value>* elements = enumerable(Value::object(&s))) {
                writeList("{", *elements, "}", out);
                return;
            }
            out += s.form == SetValue::Form::Events ? std::string("Events") : s.dataType->name;
            return;
        case SetValue::Form::IntegersFrom: out += "{" + std::to_string(s.from) + "..}"; return;
        case SetValue::Form::Integers: out += "Int"; return;
        case SetValue::Form::Characters: out += "Char"; return;
        case SetValue::Form::Sequences:
            out += "Seq(";
            write(s.base, out);
            out += ")";
            return;
        case SetValue::Form::Sets:
            out += "Set(";
            write(s.base, out);
            out += ")";
            return;
        case SetValue::Form::Maps:
            out += "Map(";
            write(s.base, out);
            out += ", ";
            write(s.base2, out);
            out += ")";
            return;
        case SetValue::Form::Processes: out += "Proc"; return;
        case SetValue::Form::Range:
            if (const std::vector<Value>* elements = enumerable(Value::object(&s))) {
                writeList("{", *elements, "}", out);
                return;
            }
            out += "{" + std::to_string(s.from) + ".." + std::to_string(s.to) + "}";
            return;
        case SetValue::Form::Tuples:
            if (const std::vector<Value>* elements = enumerable(Value::object(&s))) {
                writeList("{", *elements, "}", out);
                return;
            }
            // In this form the elements are the component sets and not the members, so a product
            // that cannot be listed prints as a tuple of sets, for example ({0..}, {1, 2}).
            writeList("(", s.elements, ")", out);
            return;
        }
    }

    // Used only as the argument of ExtensionObject::print().
    bool brief_;
    size_t limit_;
};

} // namespace

Doc prettyPrint(const Value& value)
{
    return ValueDocPrinter(false).doc(value);
}
Doc prettyPrintBrief(const Value& value)
{
    return ValueDocPrinter(true).doc(value);
}
// No limit applies, so the value must be finite.
std::string printValue(const Value& value)
{
    return ValueDocPrinter(false).text(value);
}

// Meant for text inside error messages, where the value may be endless or may itself fail.
// Cancellation still passes through, so that an evaluation being stopped does not carry on; any
// other exception, stack exhaustion included, becomes the fixed text.
std::string printValueSafely(const Value& value)
{
    try {
        return ValueDocPrinter(false, 20).text(value);
    } catch (const EvaluationCancelled&) {
        throw;
    } catch (...) {
        return "<a value that fails to evaluate>";
    }
}

namespace {

// The evaluator's error messages print values through this file, which sits above it.
[[maybe_unused]] const bool errorPrinterRegistered = (registerValueErrorPrinter(&printValueSafely), true);

} // namespace

} // namespace ScriptFront
