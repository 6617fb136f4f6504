#pragma once

// Random assertions of every form over the names of a random script (random_script.h): refinement in
// the traces, failures and failures-divergences models, deadlock freedom, divergence freedom,
// determinism and has-trace in their models, negations, tau priority and partial order reduction.
// Each check is kept as written and as a reference reads it.

#include <string>
#include <utility>
#include <vector>

#include "random_script.h"

namespace Corvane::ProcessCompiler::Testing {

// One random assertion as written and as the reference reads it.
struct Check {
    enum Kind { refinement, deadlock_free, divergence_free, deterministic, has_trace, kinds };
    Kind kind = refinement;
    char model = 'D'; // 'T', 'F' or 'D' (failures-divergences)
    bool negated = false;
    std::string specification; // refinement only
    std::string process; // the implementation, or the process of a property
    std::vector<std::string> trace;
    std::string priority_set; // tau has priority over it; empty for none
    std::string text;
};

// Random assertions over the names of a random script: both sides of a refinement are drawn from
// variations of one name most of the time, so that both verdicts are common.
class CheckGenerator {
public:
    CheckGenerator(RandomScript& random, std::vector<std::string> names) : random_(random), names_(std::move(names)) {}

    Check check()
    {
        Check check;
        check.kind = static_cast<Check::Kind>(random_.below(Check::kinds));
        static char const models[] = {'T', 'F', 'D'};
        std::string model_text;
        switch (check.kind) {
        case Check::refinement: check.model = models[random_.below(3)]; break;
        case Check::has_trace: check.model = models[random_.below(3)]; break;
        case Check::divergence_free: check.model = 'D'; break;
        default: check.model = models[1 + random_.below(2)];
        }
        bool const explicit_model = check.kind == Check::refinement || check.model != 'D' || random_.below(2) == 0;
        if (explicit_model)
            model_text = check.model == 'T' ? "T" : check.model == 'F' ? "F" : "FD";
        check.negated = random_.below(6) == 0;
        std::string const name = this->name();
        if (check.kind == Check::refinement) {
            bool const related = random_.below(4) != 0;
            check.specification = related ? variation(name) : side();
            check.process = related ? variation(name) : side();
        } else {
            check.process = random_.below(3) == 0 ? side() : variation(name);
        }
        std::string text = "assert " + std::string(check.negated ? "not " : "");
        switch (check.kind) {
        case Check::refinement: text += check.specification + " [" + model_text + "= " + check.process; break;
        case Check::deadlock_free:
            text += check.process + " :[deadlock free" + (explicit_model ? " [" + model_text + "]" : "") + "]";
            break;
        case Check::divergence_free:
            text += check.process + (random_.below(2) == 0 ? " :[livelock free" : " :[divergence free") +
                    (explicit_model ? " [FD]" : "") + "]";
            break;
        case Check::deterministic:
            text += check.process + " :[deterministic" + (explicit_model ? " [" + model_text + "]" : "") + "]";
            break;
        default: {
            unsigned int const length = 1 + random_.below(3);
            for (unsigned int i = 0; i < length; ++i)
                check.trace.push_back(random_.event());
            std::string trace;
            for (std::string const& event : check.trace)
                trace += (trace.empty() ? "" : ", ") + event;
            text +=
                check.process + " :[has trace" + (explicit_model ? " [" + model_text + "]" : "") + "]: <" + trace + ">";
        }
        }
        if (random_.below(6) == 0) {
            check.priority_set = random_.event_set();
            text += std::string(random_.below(2) == 0 ? " :[tau priority]: " : " :[tau priority over]: ") +
                    check.priority_set;
        }
        if (check.kind != Check::has_trace && random_.below(6) == 0)
            text += " :[partial order reduce]";
        check.text = text;
        return check;
    }

private:
    std::string name() { return names_[random_.below(static_cast<unsigned int>(names_.size()))]; }

    // The name itself or a process close to it.
    std::string variation(std::string const& name)
    {
        switch (random_.below(12)) {
        case 0: return "(" + name + " |~| " + this->name() + ")";
        case 1: return "(" + name + " [] " + this->name() + ")";
        case 2: return "(" + name + " |~| STOP)";
        case 3: return "(" + name + " [] STOP)";
        case 4: return random_.compression() + "(" + name + ")";
        case 5: return "(" + name + " \\ " + random_.event_set() + ")";
        case 6: return "(" + random_.event() + " -> " + name + ")";
        case 7: return "(" + name + " ||| " + this->name() + ")";
        default: return name;
        }
    }

    // Any process of the script, or a common SPEC process.
    std::string side()
    {
        static char const* const processes[] = {
            "STOP", "SKIP", "DIV", "RUN({a, b, c, d.0, d.1})", "CHAOS(Events)", "(a -> STOP |~| b -> SKIP)"};
        if (random_.below(3) == 0)
            return random_.one_of(processes);
        return variation(name());
    }

    RandomScript& random_;
    std::vector<std::string> names_;
};

} // namespace Corvane::ProcessCompiler::Testing
