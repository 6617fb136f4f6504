// Two examples checked by the real program with several worker counts and both next-level stores
// (B-tree and LSM tree): every run gives the verdicts the comments state, and every passing
// assertion visits the same number of states whatever the workers and the store. The short program
// covers each worker count and each store at least once; the long one runs their full product.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "document_summary.h"
#include "example_scripts.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

struct Configuration {
    char const* workers;
    char const* store;
};

struct MatrixCase {
    char const* example;
    std::vector<Configuration> configurations;
};

#ifdef CORVANE_FULL_MATRIX
std::vector<Configuration> const every_configuration{{"1", "BTree"},   {"2", "BTree"},   {"8", "BTree"},
                                                     {"1", "LSMTree"}, {"2", "LSMTree"}, {"8", "LSMTree"}};
std::vector<MatrixCase> const matrix{{"dining_philosophers.csp", every_configuration},
                                     {"token_ring.csp", every_configuration}};
#else
std::vector<MatrixCase> const matrix{{"dining_philosophers.csp", {{"1", "BTree"}, {"2", "LSMTree"}, {"8", "BTree"}}},
                                     {"token_ring.csp", {{"1", "LSMTree"}, {"2", "BTree"}, {"8", "LSMTree"}}}};
#endif

// Names the case in test names and messages.
void PrintTo(MatrixCase const& matrix_case, std::ostream* out)
{
    *out << matrix_case.example;
}

class WorkersAndStores : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(WorkersAndStores, GiveTheSameVerdictsAndVisitTheSameStates)
{
    std::string const file = example(GetParam().example);
    std::vector<std::string> const stated = stated_verdicts(file);
    std::vector<SummaryLine> first;
    for (Configuration const& configuration : GetParam().configurations) {
        std::string const where = std::string(configuration.workers) + " workers, " + configuration.store;
        ProgramResult const result =
            run_program({"--format", "json", "--quiet", "--brief", "--refinement-bfs-workers", configuration.workers,
                         "--refinement-explorer-storage-type", configuration.store, file});
        ASSERT_EQ(result.status, 0) << where << ": " << result.err;
        DocumentSummary const summary = summarise_documents("json", result.out);
        ASSERT_TRUE(summary.parsed) << where << ": " << summary.problem;
        EXPECT_EQ(summary.outcomes("assertion"), stated) << where;
        std::vector<SummaryLine> const assertions = summary.of_kind("assertion");
        if (first.empty()) {
            first = assertions;
            continue;
        }
        ASSERT_EQ(assertions.size(), first.size()) << where;
        // A failing check stops at the first counterexample a worker finds, so only passing ones agree;
        // a negated assertion ("not ...") passes when its check fails.
        for (std::size_t i = 0; i < assertions.size(); ++i) {
            if (assertions[i][2] == "Passed" && !assertions[i][1].starts_with("not ")) {
                EXPECT_EQ(assertions[i][3], first[i][3]) << where << ": " << assertions[i][1];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corvane, WorkersAndStores, ::testing::ValuesIn(matrix), [](auto const& info) {
    std::string const name = info.param.example;
    return name.substr(0, name.find('.'));
});

} // namespace
} // namespace Corvane::Testing
