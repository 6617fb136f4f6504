#pragma once
// The evaluator's core language: what the desugarer makes of the syntax tree. Names are resolved to
// frame slots (local variables: how many frames up, which slot) or to the value of a top-level
// definition; comprehensions, string literals, pattern bindings, let blocks and lambdas have their own
// forms. Core trees are made once per load or expression and live as long as the process (values refer
// to them by plain pointer), held by the code store.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptfront/evaluation/value_representation.h"
#include "scriptfront/syntax/ast.h"

namespace ScriptFront {

struct Core;
struct CorePattern;
struct LetBlock;
struct ProcessDefinition;

// A function: one or more clauses with the same number of argument groups (f(x)(y) has two).
struct FunctionDef {
    struct Clause {
        SourceSpan span;
        std::vector<std::vector<const CorePattern*>> groups;
        uint32_t frameSize = 0; // slots for the variables the patterns bind
        const Core* body = nullptr;
    };
    std::string name; // "" for a lambda
    SourceSpan span;
    std::vector<uint32_t> groupArities;
    std::vector<Clause> clauses;
    const Expr* lambdaSource = nullptr; // lambdas: the source (for printing)
    // A function whose value is a process once all its groups are given: an application of every group
    // is a call of a process name made from this definition.
    const ProcessDefinition* process = nullptr;
};

struct CorePattern {
    enum class Kind : uint8_t { Variable, Wildcard, Constant, Tuple, Sequence, Concat, Dot, Set, Both };
    Kind kind;
    SourceSpan span;
    uint32_t slot = 0; // Variable
    std::string name; // Variable
    Value constant; // Constant (fully evaluated; strings are sequences)
    std::vector<const CorePattern*> elements; // Tuple, Sequence, Dot (components), Set, Both (two)
    // Concat: fixed-length parts before and after one part of any length (null when none).
    std::vector<const CorePattern*> prefix, suffix;
    const CorePattern* middle = nullptr;
};

// A comprehension statement: a generator (pattern set) or a guard (pattern null).
struct CoreStmt {
    const CorePattern* pattern = nullptr;
    const Core* expr = nullptr;
};

// Later stages (process values) add forms of their own through this interface.
class CoreExtension {
public:
    virtual ~CoreExtension() = default;
    virtual Value evaluate(const struct Frame* frame) const = 0;
};

struct Core {
    enum class Op : uint8_t {
        Const, // constant
        Local, // depth, index
        Lambda, // function
        App, // kids[0] applied to kids[1..]
        If, // kids: condition, then, else
        Let, // let, kids[0] body
        Binary, // binaryOp, kids[0..1] (And, Or lazy in the right operand)
        Unary, // unaryOp, kids[0]
        Tuple, // kids
        SetEnum, // kids
        SeqEnum, // kids
        SetRange, // kids[0], kids[1] or only kids[0] for {a..}
        SeqRange, // same
        SetComp, // kids elements, stmts; frameSize
        SeqComp, // same
        EventSetEnum, // kids: the productions of each
        EventSetComp, // kids, stmts, frameSize
        Map, // kids: k1, v1, k2, v2, ...
        Extension, // extension
    };
    Op op;
    SourceSpan span;
    Value constant;
    uint32_t depth = 0, index = 0, frameSize = 0;
    BinaryOp binaryOp = BinaryOp::Plus;
    UnaryOp unaryOp = UnaryOp::Negate;
    std::vector<const Core*> kids;
    std::vector<CoreStmt> stmts;
    const FunctionDef* function = nullptr;
    const LetBlock* let = nullptr;
    const CoreExtension* extension = nullptr;
    std::string name; // Local: the variable (for messages)
};

// The bindings of one let block (or one top level): each slot of the new frame is filled by one item.
struct LetBlock {
    struct Item {
        enum class Kind : uint8_t { Function, Expression, PatternVariable };
        Kind kind = Kind::Expression;
        uint32_t slot = 0;
        const FunctionDef* function = nullptr; // Function
        const Core* expr = nullptr; // Expression; PatternVariable: the bound value
        const CorePattern* pattern = nullptr; // PatternVariable
        uint32_t patternFrameSize = 0; // PatternVariable: slots the pattern binds
        uint32_t variableSlot = 0; // PatternVariable: which of them this item takes
        std::string name;
        SourceSpan span;
        // Expression and PatternVariable items whose value is a process: the slot holds a call of a
        // process name made from this definition.
        const ProcessDefinition* process = nullptr;
        // Expression and PatternVariable items that nothing refers to: their slot stays empty.
        bool unused = false;
    };
    uint32_t frameSize = 0;
    std::vector<Item> items;
};

// Owns every core node, pattern, function and let block made (they are never freed).
class CodeStore {
public:
    static Core* newCore(Core::Op op, const SourceSpan& span);
    static CorePattern* newPattern(CorePattern::Kind kind, const SourceSpan& span);
    static FunctionDef* newFunction();
    static LetBlock* newLetBlock();
    static void keep(std::shared_ptr<const void> anything);
};

} // namespace ScriptFront
