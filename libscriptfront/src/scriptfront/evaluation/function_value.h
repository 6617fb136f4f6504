#pragma once
// Environments and function values.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/value_representation.h"

namespace ScriptFront {

// A frame of local variables; its parent is the frame the code was closed over.
struct Frame : HeapObject {
    static Ref<Frame> make(Ref<Frame> parent, uint32_t size)
    {
        void* memory = ::operator new(sizeof(Frame) + size * sizeof(Value));
        return Ref<Frame>(new (memory) Frame(std::move(parent), size));
    }
    static void operator delete(void* p) { ::operator delete(p); }
    ~Frame() override
    {
        for (uint32_t i = 0; i < size; ++i)
            slots()[i].~Value();
    }
    Value* slots() { return reinterpret_cast<Value*>(this + 1); }
    const Value* slots() const { return reinterpret_cast<const Value*>(this + 1); }
    const Frame* up(uint32_t depth) const
    {
        const Frame* f = this;
        while (depth--)
            f = f->parent.get();
        return f;
    }

    Ref<Frame> parent;
    uint32_t size;

private:
    Frame(Ref<Frame> parent, uint32_t size) : HeapObject(ValueKind::Frame), parent(std::move(parent)), size(size)
    {
        for (uint32_t i = 0; i < size; ++i)
            new (&slots()[i]) Value();
    }
};

struct CallSite;

// A built-in function: gets its arguments unevaluated and the span of the application.
using BuiltinFunction = Value (*)(const std::vector<Value>& args, const SourceSpan& span);

struct FunctionValue : HeapObject {
    enum class Form : uint8_t { Closure, Builtin };
    FunctionValue() : HeapObject(ValueKind::Function) {}

    Form form = Form::Closure;
    // Closure.
    const FunctionDef* def = nullptr;
    Ref<Frame> frame;
    // Builtin.
    BuiltinFunction builtin = nullptr;
    uint32_t builtinArity = 0;
    std::string name;
    // Arguments given so far (groups of a curried function, or a partly applied builtin).
    std::vector<Value> given;
    uint32_t groupsGiven = 0;
};

Value makeClosure(const FunctionDef* def, Ref<Frame> frame);
Value makeBuiltinFunction(const std::string& name, uint32_t arity, BuiltinFunction f);

} // namespace ScriptFront
