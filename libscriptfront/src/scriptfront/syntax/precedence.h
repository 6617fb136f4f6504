#pragma once
// Binding strength of CSPM's operators (a smaller level binds more tightly), shared by the parser and the
// printer so the two agree on where brackets are needed.
namespace ScriptFront::Precedence {

enum Level : int {
    Atom = 0, // names, literals, bracketed forms
    Application = 1, // f(x), M::x, P[[a <- b]]
    Concat = 2, // #s, s ^ t
    Multiply = 3, // unary -, * / %
    Add = 4, // + -
    Dot = 5, // a.b (right-associative)
    Compare = 6, // == != < > <= >= (non-associative)
    Not = 7, // not
    And = 8, // and
    Or = 9, // or (also p @@ q in patterns)
    Prefix = 10, // e -> P, b & P (right-associative)
    Sequential = 11, // P ; Q
    Sliding = 12, // P [> Q
    Interrupt = 13, // P /\ Q, P /+ A +\ Q
    ExternalChoice = 14, // P [] Q, P [+ A +] Q
    InternalChoice = 15, // P |~| Q
    Parallel = 16, // P [| A |] Q, P [A || B] Q, P [c <-> d] Q, P [| A |> Q
    Interleave = 17, // P ||| Q
    Hiding = 18, // P \ A, P |\ A
    OpenEnded = 19, // if, let, lambda, replicated operators: extend as far right as possible
};

} // namespace ScriptFront::Precedence
