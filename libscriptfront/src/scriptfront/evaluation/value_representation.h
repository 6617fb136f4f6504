#pragma once
// How the evaluator's run-time values are represented. A Value is 16 bytes: a kind and either an immediate
// (integer, boolean, character, a local function's definition) or a reference-counted heap object. Compound
// values (tuples, sequences, maps, dotted values, closures) may hold unevaluated parts: a Thunk is itself a
// Value kind and is forced where the part is needed. Sets and map keys hold fully evaluated values only,
// kept sorted in the canonical order of compareValues (value.h).
//
// Process values, process names and anything else a later stage adds are ExtensionObjects: they take part
// in comparison, hashing and printing through their own virtual functions.
//
// This file holds the representation and the constructors that need nothing else; value.h adds what works
// over every kind (comparison, hashing, deep forcing), which needs thunks, sequences and function values,
// themselves built on this file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ScriptFront {

enum class ValueKind : uint8_t {
    // Immediates.
    Missing, // no value (an empty slot)
    Int,
    Bool,
    Char,
    Tau, // the internal event
    Tick, // the termination event
    LocalFunction, // a let-bound function not yet closed over its frame (only inside frames)
    // Heap objects.
    Tuple,
    Seq,
    Set,
    Map,
    Dot, // a channel, constructor or plain dotted value with its fields
    Function,
    Extension, // process values and what later stages add
    Thunk, // an unevaluated (or memoised) value
    Frame, // an environment frame (never a user-visible value)
};

class HeapObject {
public:
    explicit HeapObject(ValueKind kind) : kind_(kind) {}
    HeapObject(const HeapObject&) = delete;
    HeapObject& operator=(const HeapObject&) = delete;
    virtual ~HeapObject() = default;

    ValueKind kind() const { return kind_; }
    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(this);
    }
    // True when the caller holds the only reference (the object may be reused in place).
    bool unique() const { return refs_.load(std::memory_order_acquire) == 1; }
    uint32_t referenceCount() const { return refs_.load(std::memory_order_acquire); }

private:
    // Deletes an object nothing refers to any more. Objects whose destruction releases the last
    // reference to others (a long chain of process calls and thunks) are deleted one after another
    // rather than recursively, so no chain is too long for the stack.
    static void destroy(const HeapObject* object);

    mutable std::atomic<uint32_t> refs_{0};
    ValueKind kind_;
};

// An intrusive owning pointer to a heap object.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : p_(p)
    {
        if (p_)
            p_->retain();
    } // NOLINT
    Ref(const Ref& o) : p_(o.p_)
    {
        if (p_)
            p_->retain();
    }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    Ref(const Ref<U>& o) : Ref(o.get())
    {} // NOLINT
    ~Ref()
    {
        if (p_)
            p_->release();
    }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

struct FunctionDef;
class FrameHoldings;

class Value {
public:
    Value() : kind_(ValueKind::Missing), int_(0) {}
    static Value integer(int64_t v) { return Value(ValueKind::Int, v); }
    static Value boolean(bool v) { return Value(ValueKind::Bool, v ? 1 : 0); }
    static Value character(char32_t c) { return Value(ValueKind::Char, static_cast<int64_t>(c)); }
    static Value tau() { return Value(ValueKind::Tau, 0); }
    static Value tick() { return Value(ValueKind::Tick, 0); }
    static Value localFunction(const FunctionDef* def)
    {
        Value v(ValueKind::LocalFunction, 0);
        v.def_ = def;
        return v;
    }
    // Takes a new reference to `object` (which may have none yet).
    static Value object(const HeapObject* object)
    {
        Value v;
        v.kind_ = object->kind();
        v.obj_ = object;
        object->retain();
        return v;
    }

    Value(const Value& o) : kind_(o.kind_), int_(o.int_)
    {
        if (isHeap())
            obj_->retain();
    }
    Value(Value&& o) noexcept : kind_(o.kind_), int_(o.int_) { o.kind_ = ValueKind::Missing; }
    ~Value()
    {
        if (isHeap())
            obj_->release();
    }
    Value& operator=(const Value& o)
    {
        if (o.isHeap())
            o.obj_->retain();
        if (isHeap())
            obj_->release();
        kind_ = o.kind_;
        int_ = o.int_;
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this != &o) {
            if (isHeap())
                obj_->release();
            kind_ = o.kind_;
            int_ = o.int_;
            o.kind_ = ValueKind::Missing;
        }
        return *this;
    }

    ValueKind kind() const { return kind_; }
    bool isHeap() const { return kind_ >= ValueKind::Tuple; }
    bool isMissing() const { return kind_ == ValueKind::Missing; }
    bool isThunk() const { return kind_ == ValueKind::Thunk; }
    int64_t asInt() const { return int_; }
    bool asBool() const { return int_ != 0; }
    char32_t asChar() const { return static_cast<char32_t>(int_); }
    const FunctionDef* asLocalFunction() const { return def_; }
    const HeapObject* heap() const { return obj_; }
    template <class T>
    const T& as() const
    {
        return *static_cast<const T*>(obj_);
    }

    // The value itself when it is not a thunk; else the thunk's value (evaluated now if needed).
    Value forced() const;

private:
    Value(ValueKind kind, int64_t v) : kind_(kind), int_(v) {}
    ValueKind kind_;
    union {
        int64_t int_;
        const HeapObject* obj_;
        const FunctionDef* def_;
    };
};

// ---------------------------------------------------------------------------------------------------
// Compound values

// The elements are stored inline, after the object (one allocation per tuple).
struct TupleValue : HeapObject {
    static TupleValue* make(std::vector<Value>&& values)
    {
        void* memory = ::operator new(sizeof(TupleValue) + values.size() * sizeof(Value));
        return new (memory) TupleValue(std::move(values));
    }
    static void operator delete(void* p) { ::operator delete(p); }
    ~TupleValue() override
    {
        for (const Value& v : elements)
            v.~Value();
    }
    std::span<const Value> elements;

private:
    explicit TupleValue(std::vector<Value>&& values) : HeapObject(ValueKind::Tuple)
    {
        Value* storage = reinterpret_cast<Value*>(this + 1);
        for (size_t i = 0; i < values.size(); ++i)
            new (&storage[i]) Value(std::move(values[i]));
        elements = std::span<const Value>(storage, values.size());
    }
};

// A channel, datatype constructor or the head of nothing (plain dots). Symbols live as long as the
// process: values refer to them by plain pointer.
struct Symbol {
    enum class Kind : uint8_t { Channel, Constructor };
    Kind kind;
    std::string name;
    uint64_t order; // declaration order across the process
    uint32_t arity; // number of fields
    std::vector<Value> fieldSets; // one set (or thunk of one) per field
    const struct DataTypeInfo* dataType = nullptr; // constructors: their datatype
    Value bare; // the symbol with no fields given
};

struct DataTypeInfo {
    std::string name;
    std::vector<const Symbol*> constructors;
};

// c.1.true, A.2, or a plain dotted value 1.2 (symbol null). For a symbol, fields.size() <= arity and a
// field may itself be incomplete (only the last).
struct DotValue : HeapObject {
    DotValue(const Symbol* symbol, std::vector<Value> fields)
        : HeapObject(ValueKind::Dot), symbol(symbol), fields(std::move(fields))
    {}
    const Symbol* symbol;
    std::vector<Value> fields;
};

// Sequences: a slice of shared storage, or a lazy cons cell whose tail is a thunk (or another sequence).
struct SeqStorage : HeapObject {
    explicit SeqStorage(std::vector<Value> elements) : HeapObject(ValueKind::Frame), elements(std::move(elements)) {}
    std::vector<Value> elements;
};

struct SeqValue : HeapObject {
    // Vector form.
    SeqValue(Ref<SeqStorage> storage, size_t begin, size_t end)
        : HeapObject(ValueKind::Seq), storage(std::move(storage)), begin(begin), end(end)
    {}
    // Cons form.
    SeqValue(Value head, Value tail) : HeapObject(ValueKind::Seq), head(std::move(head)), tail(std::move(tail)) {}
    ~SeqValue() override;

    bool isCons() const { return !storage; }
    size_t vectorSize() const { return end - begin; }
    const Value* data() const { return storage->elements.data() + begin; }

    Ref<SeqStorage> storage;
    size_t begin = 0, end = 0;
    Value head, tail;
    // A cell of <n..>: the sequence goes on for ever, so walking it to its end is an error.
    bool endless = false;
};

// Sets. Explicit sets hold sorted distinct elements; the other forms are infinite or enumerated on demand.
struct SetValue : HeapObject {
    enum class Form : uint8_t {
        Explicit,
        IntegersFrom, // {n..}
        Integers, // Int
        Characters, // Char
        DataType, // a datatype's values (enumerated on demand; infinite when recursive)
        Events, // every event (enumerated on demand)
        Sequences, // Seq(s)
        Sets, // Set(s) of an infinite s
        Maps, // Map(K, V) of infinite K or V
        Processes, // Proc
        Range, // {from..to} of a channel's or constructor's field: tested by its bounds, enumerated
        // (and kept in `enumerated`) only when needed
        Tuples, // (A, B) of sets, one of them not explicit: every tuple of their members (the
        // component sets in `elements`; enumerated on demand, infinite when one is)
    };
    explicit SetValue(std::vector<Value> elements)
        : HeapObject(ValueKind::Set), form(Form::Explicit), elements(std::move(elements))
    {}
    SetValue(Form form, int64_t from) : HeapObject(ValueKind::Set), form(form), from(from) {}
    ~SetValue() override;

    bool isExplicit() const { return form == Form::Explicit; }

    Form form;
    std::vector<Value> elements; // Explicit; Tuples: the component sets
    int64_t from = 0; // IntegersFrom, Range
    int64_t to = 0; // Range
    const DataTypeInfo* dataType = nullptr;
    const struct EventUniverse* events = nullptr;
    Value base, base2; // Sequences, Sets: the element set; Maps: key and value sets
    // DataType, Events, Range and Tuples: the enumeration once made (a SetValue of the Explicit form).
    mutable std::atomic<const SetValue*> enumerated{nullptr};
};

// Maps: entries sorted by key, keys fully evaluated.
struct MapValue : HeapObject {
    explicit MapValue(std::vector<std::pair<Value, Value>> entries)
        : HeapObject(ValueKind::Map), entries(std::move(entries))
    {}
    std::vector<std::pair<Value, Value>> entries;
};

// Every channel declared so far, for Events.
struct EventUniverse {
    std::vector<const Symbol*> channels;
};

// Process values, process names, and values later stages add.
class ExtensionObject : public HeapObject {
public:
    ExtensionObject() : HeapObject(ValueKind::Extension) {}
    // Distinguishes extension classes; objects of different classes order by it.
    virtual int extensionClass() const = 0;
    virtual int compare(const ExtensionObject& other) const = 0; // same class
    virtual uint64_t hash() const = 0;
    virtual std::string print(bool brief) const = 0;
    virtual void deepForce() const {}
    // Tells `holdings` what this object holds that may lead back to the object being counted (see
    // frame_holdings.h); by default, that it may hold anything.
    virtual void countHoldings(FrameHoldings& holdings) const;
};

// ---------------------------------------------------------------------------------------------------
// Construction helpers (sequences: sequence.h; sorting sets and maps: value.h)

Value makeTuple(std::vector<Value> elements);
// Elements already sorted and distinct.
Value makeSortedSet(std::vector<Value> elements);
Value emptySet();
Value makeSpecialSet(SetValue::Form form, int64_t from = 0);
Value makeDot(const Symbol* symbol, std::vector<Value> fields);

} // namespace ScriptFront
