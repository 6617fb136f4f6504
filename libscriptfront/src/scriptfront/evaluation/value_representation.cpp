#include "scriptfront/evaluation/value_representation.h"

#include <vector>

namespace ScriptFront {

void HeapObject::destroy(const HeapObject* object)
{
    // Deletions that a deletion causes wait in the outermost one's queue. Only a plain pointer is
    // thread-local, so objects freed while the thread or the process ends are still deleted.
    thread_local std::vector<const HeapObject*>* pending = nullptr;
    if (pending) {
        pending->push_back(object);
        return;
    }
    std::vector<const HeapObject*> queue;
    pending = &queue;
    delete object;
    while (!queue.empty()) {
        const HeapObject* next = queue.back();
        queue.pop_back();
        delete next;
    }
    pending = nullptr;
}

SetValue::~SetValue()
{
    if (const SetValue* e = enumerated.load(std::memory_order_acquire))
        e->release();
}

// ---------------------------------------------------------------------------------------------------
// Construction

Value makeTuple(std::vector<Value> elements)
{
    return Value::object(TupleValue::make(std::move(elements)));
}

Value makeSortedSet(std::vector<Value> elements)
{
    return Value::object(new SetValue(std::move(elements)));
}

Value emptySet()
{
    static const Value empty = makeSortedSet({});
    return empty;
}

Value makeSpecialSet(SetValue::Form form, int64_t from)
{
    return Value::object(new SetValue(form, from));
}

Value makeDot(const Symbol* symbol, std::vector<Value> fields)
{
    if (symbol && fields.empty() && !symbol->bare.isMissing())
        return symbol->bare;
    return Value::object(new DotValue(symbol, std::move(fields)));
}

} // namespace ScriptFront
