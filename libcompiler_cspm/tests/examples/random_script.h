#pragma once

// Random small CSPM scripts for the differential tests of the CSPM session, reproducible from a seed:
// channels, the compressions declared, and named processes N1, N2, ... over the process operators the
// bridge converts. A name refers to itself only under a prefix and in tail positions (a choice's
// operands, a prefix's, a sliding choice's, the second process of a sequential composition), and to
// lower names anywhere, so every process is finite-state. The plain forms are the binary operators,
// prefixes and the compressions; every form adds replicated operators, guards, conditionals, input and
// output prefixes, renaming comprehensions, prioritise, DIV and more compressions.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::ProcessCompiler::Testing {

// Owned by one test; not for sharing between threads.
class RandomScript {
public:
    enum class Forms { plain, every };

    RandomScript(std::uint32_t seed, Forms forms) : random_(seed), every_(forms == Forms::every) {}

    // The declarations and definitions, and the names defined.
    std::pair<std::string, std::vector<std::string>> script()
    {
        std::string text = "channel a, b, c\nchannel d : {0..1}\n"
                           "transparent normal, sbisim, diamond, wbisim, dbisim, explicate, lazyenumerate\n"
                           "external chase\n";
        if (every_)
            text += "transparent tau_loop_factor\nexternal prioritise\n";
        std::vector<std::string> names;
        unsigned int const count = 1 + below(3);
        for (unsigned int name = 1; name <= count; ++name) {
            names.push_back("N" + std::to_string(name));
            text += names.back() + " = " + term(name, 3, true, false) + "\n";
        }
        return {text, names};
    }

    unsigned int below(unsigned int bound)
    {
        return std::uniform_int_distribution<unsigned int>(0, bound - 1)(random_);
    }
    template <std::size_t N>
    char const* one_of(char const* const (&choices)[N])
    {
        return choices[below(N)];
    }
    // A compression declared by the script. Every form leaves chase out: which internal step it follows first decides what it gives unless the
    // process's internal steps are confluent, so a chased process has no one reference.
    std::string compression()
    {
        static char const* const compressions[] = {"normal", "sbisim",        "diamond",   "wbisim",         "dbisim",
                                                   "chase",  "lazyenumerate", "explicate", "tau_loop_factor"};
        if (!every_)
            return compressions[below(8)];
        unsigned int const drawn = below(8);
        return compressions[drawn == 5 ? 8 : drawn];
    }
    // An event set of the script's events.
    std::string event_set()
    {
        static char const* const sets[] = {"{a}", "{a, b}", "{b, c}", "{| d |}", "{}"};
        return one_of(sets);
    }
    // An event of the script.
    std::string event()
    {
        static char const* const events[] = {"a", "b", "c", "d.0", "d.1"};
        return one_of(events);
    }

private:
    // A process of the definition of N`name`; N`name` itself may occur where `tail` and `guarded` hold.
    std::string term(unsigned int name, unsigned int depth, bool tail, bool guarded)
    {
        if (tail && guarded && below(3) == 0)
            return "N" + std::to_string(name);
        if (depth == 0 || below(6) == 0)
            return leaf(name);
        auto const same = [&] { return term(name, depth - 1, tail, guarded); };
        auto const inner = [&] { return term(name, depth - 1, false, false); };
        auto const after_event = [&] { return term(name, depth - 1, tail, true); };
        switch (below(every_ ? 34 : 20)) {
        case 0:
        case 1:
        case 2: return event() + " -> " + after_event();
        case 3: return "d?x -> " + after_event();
        case 4: return "(" + same() + " [] " + same() + ")";
        case 5: return "(" + same() + " |~| " + same() + ")";
        case 6: return "(" + same() + " [> " + same() + ")";
        case 7: return "(" + inner() + " ; " + same() + ")";
        case 8: return "(" + inner() + " ||| " + inner() + ")";
        case 9: return "(" + inner() + " [| " + event_set() + " |] " + inner() + ")";
        case 10: return "(" + inner() + " [" + event_set() + " || " + event_set() + "] " + inner() + ")";
        case 11: return "(" + inner() + " \\ " + event_set() + ")";
        case 12: return "(" + inner() + " [[a <- b, d.0 <- c]])";
        case 13: return "(" + inner() + " /\\ " + inner() + ")";
        case 14: return "(" + inner() + " [| " + event_set() + " |> " + inner() + ")";
        case 15: return "(" + inner() + " [a <-> b] " + inner() + ")";
        case 16: return "(" + inner() + " [+ " + event_set() + " +] " + inner() + ")";
        case 17: return "(" + inner() + " /+ " + event_set() + " +\\ " + inner() + ")";
        case 18: return "(|~| x : {0, 1} @ d.x -> " + after_event() + ")";
        case 19: return compression() + "(" + inner() + ")";
        // The forms of the whole language from here on.
        case 20: return "d!1 -> " + after_event();
        case 21: return "d?x:{1} -> " + after_event();
        case 22: return "([] x : {0, 1} @ d.x -> " + after_event() + ")";
        case 23: return "([] e : {a, b} @ e -> " + after_event() + ")";
        case 24: return "(||| x : {0, 1} @ d.x -> " + inner() + ")";
        case 25: return "([| {a} |] x : {0, 1} @ d.x -> " + inner() + ")";
        case 26: return "(|| x : {0, 1} @ [{d.x, a, b}] d.x -> " + inner() + ")";
        case 27: return "(; x : <0, 1> @ d.x -> " + inner() + ")";
        case 28: return std::string(below(2) == 0 ? "(true & " : "(false & ") + same() + ")";
        case 29: return "(if card(" + event_set() + ") == 1 then " + same() + " else " + same() + ")";
        case 30: return "(" + inner() + " [[d.x <- d.(1 - x) | x <- {0, 1}]])";
        case 31: return "prioritise(" + inner() + ", <{a}, {b, c}>)";
        case 32: return "((" + inner() + " [| " + event_set() + " |] " + inner() + ") \\ " + event_set() + ")";
        default: return "(|~| e : {a, c} @ e -> " + after_event() + ")";
        }
    }

    std::string leaf(unsigned int name)
    {
        if (name > 1 && below(2) == 0)
            return "N" + std::to_string(1 + below(name - 1));
        static char const* const leaves[] = {
            "STOP", "SKIP",           "CHAOS({a})",   "RUN({b, c})", "((a -> SKIP) \\ {a})",
            "DIV",  "CHAOS({| d |})", "RUN({a, d.0})"};
        return leaves[below(every_ ? 8 : 5)];
    }

    std::mt19937 random_;
    bool every_;
};

// Small processes that can diverge, for the differential tests of determinism and has-trace: DIV,
// loops of internal steps made by hiding, and internal choice, beside prefixes, external and sliding
// choice, interleaving, sequential composition, synchronisation and linked parallel, over the events a,
// b and c. Each process P`n` may have a helper H`n` that performs one event again and again before it
// goes on; P`n` uses it with that event hidden (a loop of internal steps) or as it is. P`n` refers to
// itself only after a prefix and in tail positions, so every process is finite-state. With
// `Leaves::terminating` most leaves terminate (SKIP, a -> SKIP), for the tests of what termination means.
class SmallProcesses {
public:
    enum class Leaves { diverging, terminating };

    explicit SmallProcesses(std::uint32_t seed, Leaves leaves = Leaves::diverging)
        : random_(seed), terminating_(leaves == Leaves::terminating)
    {}

    // The definitions of P1 to P`count` (and their helpers), with the channel declaration first.
    std::string script(unsigned int count)
    {
        std::string text = "channel a, b, c\n";
        for (unsigned int n = 1; n <= count; ++n)
            text += definition(n);
        return text;
    }

    unsigned int below(unsigned int bound)
    {
        return std::uniform_int_distribution<unsigned int>(0, bound - 1)(random_);
    }
    std::string event()
    {
        static char const* const events[] = {"a", "b", "c"};
        return events[below(3)];
    }
    // A trace of one to three events, mostly over a and b (which the processes use most).
    std::vector<std::string> trace()
    {
        std::vector<std::string> events;
        for (unsigned int length = 1 + below(3); events.size() < length;)
            events.push_back(below(4) == 0 ? event() : below(2) == 0 ? "a" : "b");
        return events;
    }

private:
    std::string definition(unsigned int n)
    {
        std::string text;
        helper_event_.clear();
        if (below(2) == 0) {
            helper_event_ = below(2) == 0 ? "a" : "b";
            std::string const helper = "H" + std::to_string(n);
            std::string const loop = helper_event_ + " -> " + helper;
            std::string const exit = term(n, 1, false, false, false);
            switch (below(3)) {
            case 0: text += helper + " = " + loop + "\n"; break;
            case 1: text += helper + " = (" + loop + ") [] " + exit + "\n"; break;
            default: text += helper + " = (" + loop + ") |~| " + exit + "\n";
            }
        }
        return text + "P" + std::to_string(n) + " = " + term(n, 3, true, false, true) + "\n";
    }

    std::string set()
    {
        static char const* const sets[] = {"{a}", "{b}", "{a, b}", "{c}"};
        return sets[below(4)];
    }

    // A process of P`n`'s definition; P`n` itself may stand where `tail` and `guarded` hold, and the
    // helper where `helper` holds.
    std::string term(unsigned int n, unsigned int depth, bool tail, bool guarded, bool helper)
    {
        if (tail && guarded && below(3) == 0)
            return "P" + std::to_string(n);
        if (depth == 0 || below(5) == 0)
            return leaf(n, helper);
        auto const same = [&] { return term(n, depth - 1, tail, guarded, helper); };
        auto const inner = [&] { return term(n, depth - 1, false, false, helper); };
        switch (below(13)) {
        case 0:
        case 1:
        case 2: return event() + " -> " + term(n, depth - 1, tail, true, helper);
        case 3:
        case 4: return "(" + same() + " |~| " + same() + ")";
        case 5: return "(" + same() + " [] " + same() + ")";
        case 6:
        case 7: return "(" + inner() + " \\ " + set() + ")";
        case 8: return "(" + same() + " [> " + same() + ")";
        case 9: return "(" + inner() + " ||| " + inner() + ")";
        case 10: return "(" + inner() + " ; " + same() + ")";
        case 11: return "(" + inner() + " [a <-> b] " + inner() + ")";
        default: return "(" + inner() + " [| " + set() + " |] " + inner() + ")";
        }
    }

    std::string leaf(unsigned int n, bool helper)
    {
        if (helper && !helper_event_.empty() && below(2) == 0) {
            std::string const name = "H" + std::to_string(n);
            return below(4) == 0 ? name : "(" + name + " \\ {" + helper_event_ + "})";
        }
        static char const* const leaves[] = {"STOP", "DIV", "DIV", "SKIP", "a -> STOP", "b -> STOP"};
        static char const* const terminating_leaves[] = {"SKIP", "SKIP", "a -> SKIP", "b -> SKIP", "STOP", "DIV"};
        return terminating_ ? terminating_leaves[below(6)] : leaves[below(6)];
    }

    std::mt19937 random_;
    bool terminating_;
    std::string helper_event_; // the event of the helper being defined or used; empty for none
};

} // namespace Corvane::ProcessCompiler::Testing
