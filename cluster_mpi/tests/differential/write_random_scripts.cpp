// Writes random CSPM scripts, each with random assertions of every form, for
// the differential comparison of the cluster with one process.
// Usage: corvane_cluster_random_scripts FOLDER COUNT [FIRST_SEED]
// Writes FOLDER/random_SEED.csp for COUNT seeds and prints their paths.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "random_checks.h"
#include "random_script.h"

int main(int argc, char** argv)
{
    using namespace Corvane::ProcessCompiler::Testing;
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " FOLDER COUNT [FIRST_SEED]\n";
        return 2;
    }
    std::string const folder = argv[1];
    std::uint32_t const count = static_cast<std::uint32_t>(std::stoul(argv[2]));
    std::uint32_t const first = argc > 3 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1;
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
        RandomScript random(seed, RandomScript::Forms::every);
        auto const [definitions, names] = random.script();
        CheckGenerator generator(random, names);
        std::string script = definitions;
        unsigned int const checks = 3 + random.below(5);
        for (unsigned int i = 0; i < checks; ++i)
            script += generator.check().text + "\n";
        std::string const path = folder + "/random_" + std::to_string(seed) + ".csp";
        std::ofstream(path) << script;
        std::cout << path << "\n";
    }
    return 0;
}
