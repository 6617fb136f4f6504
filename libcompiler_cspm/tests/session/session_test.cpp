// The CSPM session over the bridge stub: a new session, loads and their failures, warnings, the other
// operations on the session handle, and the text conversion at the interface.
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compressions/compression.h"
#include "cspm/csp_expression.h"
#include "cspm/csp_process_expression.h"
#include "cspm/csp_process_name.h"
#include "cspm/path_text.h"
#include "cspm/utf32_text.h"
#include "processes/compressed_process_name.h"
#include "runtime/options.h"
#include "session_fixture.h"

namespace Corvane::ProcessCompiler::CSP::Testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks what a session keeps and reports as files are loaded, statements are typed in and names
// are looked up. A test fills the stub's fields, calls the session, then compares the session's
// state and the stub's call counts; the fields stay set between calls, so their order matters.
// Loads add to one session, which is why several tests load twice and look at what remains of the
// first. The two conversion tests at the end use no session and feed text straight to the
// converters.
TEST_F(StubbedSession, ANewSessionHasTauAndTickAndNothingLoaded)
{
    EXPECT_EQ(session->uncompile_event(1).get(), csp_event(cspm_get_tau(session->handle())));
    EXPECT_EQ(session->uncompile_event(2).get(), csp_event(cspm_get_tick(session->handle())));
    EXPECT_EQ(session->uncompile_event(3).get(), nullptr);
    // Both lists come as a pair of iterators; equal ends mean an empty range.
    EXPECT_EQ(session->assertions().first, session->assertions().second);
    EXPECT_EQ(session->print_statements().first, session->print_statements().second);
    EXPECT_EQ(session->loaded_files(), (std::pair<std::string, std::vector<std::string>>{"", {}}));
    EXPECT_EQ(session->file_extension(), ".csp");
    EXPECT_FALSE(session->profiling_active());
    EXPECT_EQ(session->profiling_data(), "");
    EXPECT_EQ(stub.last_record_stack_traces, 0u);
}

TEST_F(StubbedSession, EachNewSessionHandsTheStackTraceOptionToTheBridge)
{
    for (auto [value, expected] : {std::pair{"on", 1u}, std::pair{"off", 0u}}) {
        ASSERT_EQ(Options::set_value("cspm.evaluator.record_stack_traces", value), "");
        // The option is read when a session is constructed, so each value needs a session made
        // after it was set; the fixture's own was made before the loop.
        CSPSession made;
        EXPECT_EQ(stub.last_record_stack_traces, expected) << value;
    }
    // Options belong to the process, not to a session, so a value left here would reach later
    // tests.
    Options::reset_value("cspm.evaluator.record_stack_traces");
}

TEST_F(StubbedSession, AFailedLoadThrowsTheBridgesErrorAndChangesNothing)
{
    // A successful load comes first, so that there is an assertion, a print statement and a file
    // list which a failed load could damage.
    stub.files_read = {"a.csp"};
    stub.print_statements = {{"1 + 1", "a.csp:3:7-12"}};
    assertions_of_next_loads({"P [T= Q"});
    session->load_file("a.csp");

    stub.load_status = 1;
    stub.error_text = "b.csp:1:5-6: Type error é";
    stub.files_read = {"b.csp"};
    // The successful load has already fetched warnings, so the check at the end compares with this
    // count, not with zero.
    int const fetched = stub.calls("cspm_session_get_warnings");
    // All three ways of loading must fail alike: same error text, earlier state untouched. They
    // run one after the other on the same session, so damage by one would also show in the next.
    std::vector<std::function<void()>> const loads = {
        [&] { session->load_file("b.csp"); },
        [&] { session->load_string_as_file("b.csp", "P = STOP"); },
        [&] {
            session->load_strings_as_file("b.csp", {{"b.csp", "P = STOP"}});
        },
    };
    for (auto const& load : loads) {
        EXPECT_EQ(error_of(load), "b.csp:1:5-6: Type error é");
        EXPECT_THAT(assertion_texts(), ElementsAre("P [T= Q"));
        EXPECT_EQ(session->loaded_files(), (std::pair<std::string, std::vector<std::string>>{"a.csp", {"a.csp"}}));
        EXPECT_EQ(session->print_statements().second - session->print_statements().first, 1);
    }
    EXPECT_EQ(stub.calls("cspm_session_get_warnings"), fetched) << "warnings fetched after a failure";
}

TEST_F(StubbedSession, ASecondLoadKeepsTheAssertionsAndPrintStatementsOfBoth)
{
    assertions_of_next_loads({"first 1", "first 2"});
    stub.print_statements = {{"x", "a.csp:1"}};
    session->load_string_as_file("a.csp", "");
    // Replaces the hook of the first load. From here a load hands over "second" alone, so the
    // first two assertions can be in the list only because the session kept them.
    assertions_of_next_loads({"second"});
    stub.print_statements = {{"y", "a.csp:2"}, {"z", "a.csp:3"}};
    session->load_string_as_file("a.csp", "");

    EXPECT_THAT(assertion_texts(), ElementsAre("first 1", "first 2", "second"));
    std::vector<std::pair<std::string, std::string>> prints;
    // The range is fetched anew at each step. That is sound here since nothing in the loop loads a
    // file and so adds statements.
    for (auto it = session->print_statements().first; it != session->print_statements().second; ++it)
        prints.emplace_back(it->location, it->expression);
    EXPECT_EQ(prints,
              (std::vector<std::pair<std::string, std::string>>{{"a.csp:1", "x"}, {"a.csp:2", "y"}, {"a.csp:3", "z"}}));
}

// The last file's print statements are evaluated by the bridge as the file holds them (by their index
// in that file); an earlier load's are typed in again.
TEST_F(StubbedSession, PrintStatementsOfTheLastFileAreEvaluatedAsTheFileHoldsThem)
{
    stub.print_statements = {{"x", "a.csp:1"}};
    session->load_string_as_file("a.csp", "");
    stub.print_statements = {{"y", "a.csp:2"}, {"z", "a.csp:3"}};
    session->load_string_as_file("a.csp", "");
    // The statement from the earlier load goes through the interactive path, where the stub has to
    // answer with an expression for the kind check below to hold.
    stub.statement_kind = 0;

    std::vector<std::string> values;
    for (auto it = session->print_statements().first; it != session->print_statements().second; ++it) {
        Session::InteractiveStatementResult const result = session->evaluate_print_statement(*it);
        ASSERT_EQ(result.kind, Session::InteractiveStatementResult::ExpressionStatement);
        values.push_back(result.expression->evaluate_to_string(*session, nullptr));
    }
    EXPECT_THAT(values, ElementsAre("value of x", "value of y", "value of z"));
    // Of the three statements, y and z belong to the last file and go by index, which makes two
    // calls; x comes from the load before and is typed in again, which makes the one call below.
    EXPECT_EQ(stub.calls("cspm_session_evaluate_print_statement"), 2);
    EXPECT_EQ(stub.calls("cspm_session_process_interactive_statement"), 1);

    // The session still lists z as the second statement of the last file, but the bridge now has
    // none at that index. The bridge's failure must come out as an error.
    stub.print_statements.clear();
    EXPECT_EQ(error_of([&] { session->evaluate_print_statement(*(session->print_statements().second - 1)); }),
              "stub error");
}

TEST_F(StubbedSession, LoadedFilesComeBackSortedWithoutRepeats)
{
    stub.files_read = {"b.csp", "inc/a.csp", "b.csp"};
    session->load_file("b.csp");
    EXPECT_EQ(session->loaded_files().first, "b.csp");
    EXPECT_THAT(session->loaded_files().second, ElementsAre("b.csp", "inc/a.csp"));
    // The second load merges into the list of the first: b.csp and inc/a.csp joined with c.csp and
    // b.csp give three names, sorted, with b.csp once. The first member of the pair follows the
    // latest load instead.
    stub.files_read = {"c.csp", "b.csp"};
    session->load_file("c.csp");
    EXPECT_EQ(session->loaded_files().first, "c.csp");
    EXPECT_THAT(session->loaded_files().second, ElementsAre("b.csp", "c.csp", "inc/a.csp"));

    // A static call that answers for one file: the names loaded into the session above do not
    // appear, though sorting and dropping repeats work the same.
    stub.files_read = {"z.csp", "y.csp", "z.csp"};
    EXPECT_THAT(CSPSession::files_loaded_by_file("z.csp"), ElementsAre("y.csp", "z.csp"));
}

TEST_F(StubbedSession, LoadingFromStringsPassesTheFilesInKeyOrderAndAppendsTheirNames)
{
    session->load_string_as_file("s.csp", "P = STOP");
    EXPECT_THAT(session->loaded_files().second, ElementsAre("s.csp"));
    // The map orders its keys by bytes, and "m" (0x6D) comes before the first byte of "λ" in UTF-8
    // (0xCE), so main.csp is passed first.
    std::map<std::string, std::string> const files = {{"main.csp", "include \"λ.csp\""}, {"λ.csp", "Q = P"}};
    session->load_strings_as_file("main.csp", files);
    // The stub records the root file's name, then one name=text entry per file.
    EXPECT_THAT(stub.last_strings_loaded, ElementsAre("main.csp", "main.csp=include \"λ.csp\"", "λ.csp=Q = P"));
    EXPECT_EQ(session->loaded_files().first, "main.csp");
    // Names from string loads are appended, not sorted in: s.csp stays ahead of main.csp.
    EXPECT_THAT(session->loaded_files().second, ElementsAre("s.csp", "main.csp", "λ.csp"));
}

TEST_F(StubbedSession, WarningsAreFetchedOncePerSuccessfulCall)
{
    stub.warnings = {"w1", "w2"};
    EXPECT_THAT(session->load_file("a.csp"), ElementsAre("w1", "w2"));
    EXPECT_EQ(stub.calls("cspm_session_get_warnings"), 1);
    // A fetch takes the warnings away: w3 goes to the first call below, and the later parse and
    // statement find none.
    stub.warnings = {"w3"};
    EXPECT_THAT(session->type_of_expression("1").second, ElementsAre("w3"));
    EXPECT_EQ(session->type_of_expression("1").first, "Int");
    EXPECT_THAT(session->parse_process("P").second, IsEmpty());
    EXPECT_THAT(session->process_interactive_statement("x = 1").warnings, IsEmpty());
    // One fetch for the load, two for the types, one for the parse and one for the statement make
    // 5. The two failing calls that follow must leave it there.
    EXPECT_EQ(stub.calls("cspm_session_get_warnings"), 5);
    EXPECT_EQ(error_of([&] { session->type_of_expression("bad"); }), "stub error");
    EXPECT_EQ(error_of([&] { session->parse_process("bad"); }), "stub error");
    EXPECT_EQ(stub.calls("cspm_session_get_warnings"), 5);
}

TEST_F(StubbedSession, InteractiveStatementsGiveTheirKinds)
{
    stub.statement_kind = 0;
    Session::InteractiveStatementResult expression = session->process_interactive_statement("1 + 1");
    EXPECT_EQ(expression.kind, Session::InteractiveStatementResult::ExpressionStatement);
    ASSERT_NE(expression.expression, nullptr);
    EXPECT_EQ(expression.assertion, nullptr);
    EXPECT_EQ(expression.expression->evaluate_to_string(*session, nullptr), "value of 1 + 1");

    // The kind comes from this field, not from the statement's text, so the text passed below need
    // not be a real assertion.
    stub.statement_kind = 1;
    assertions_of_next_loads({"assert STOP :[deadlock free]"});
    Session::InteractiveStatementResult assertion = session->process_interactive_statement("assert ...");
    EXPECT_EQ(assertion.kind, Session::InteractiveStatementResult::AssertionStatement);
    ASSERT_NE(assertion.assertion, nullptr);
    EXPECT_EQ(text_of(*assertion.assertion), "assert STOP :[deadlock free]");
    EXPECT_EQ(assertion.expression, nullptr);

    // A declaration yields neither an object to evaluate nor one to check, so both pointers stay
    // null.
    stub.statement_kind = 2;
    Session::InteractiveStatementResult declaration = session->process_interactive_statement("N = 3");
    EXPECT_EQ(declaration.kind, Session::InteractiveStatementResult::DeclarationStatement);
    EXPECT_EQ(declaration.assertion, nullptr);
    EXPECT_EQ(declaration.expression, nullptr);

    EXPECT_EQ(error_of([&] { session->process_interactive_statement("bad"); }), "stub error");
}

TEST_F(StubbedSession, BoundNamesAndProcessNames)
{
    EXPECT_THAT(session->bound_names(), ElementsAre("N", "P"));
    EXPECT_THAT(session->bound_process_names(false), ElementsAre("P"));
    // The flag widens the answer: F is listed when it is true and left out when it is false.
    EXPECT_THAT(session->bound_process_names(true), ElementsAre("P", "F"));
}

TEST_F(StubbedSession, ProcessForNameAsksTheBridgeOnlyForCSPMNames)
{
    unsigned int const p = session->compile_proc_name(new CSPProcessName(stub.new_handle("name", "P")));
    std::unique_ptr<ProcessExpression> const definition = session->process_for_name(p);
    ASSERT_NE(dynamic_cast<CSPEvaluatedProcessExpression*>(definition.get()), nullptr);
    EXPECT_EQ(stub.value(static_cast<CSPEvaluatedProcessExpression&>(*definition).handle()).text, "P");

    // A compressed name shares the id space with CSPM names but wraps another name's id and has no
    // definition in the bridge. The lookup must recognise this and give null, leaving the call
    // count at the 1 from above.
    unsigned int const compressed = session->compile_proc_name(new CompressedProcessName(p, *session, Normalise()));
    EXPECT_EQ(session->process_for_name(compressed), nullptr);
    EXPECT_EQ(stub.calls("cspm_process_for_name"), 1);
}

// Each unit that begins no code point gives one U+FFFD, and what follows it is kept: the conversion
// every layer shares (cspm/unicode_text.h).
TEST(TextConversion, RoundTripsNamesAndReplacesEachUnitThatIsNoCodePoint)
{
    struct Case {
        char const* name;
        std::u32string utf32;
        std::string utf8;
    };
    // The invalid units are spelled as numbers because a character escape cannot name a surrogate
    // or a value above 0x10FFFF.
    std::vector<Case> const cases = {
        {"ASCII", U"P(n) = a -> STOP", "P(n) = a -> STOP"},
        {"Greek", U"\u03b1\u03b2\u03b3 -> \u03a9", "αβγ -> Ω"},
        {"CJK and beyond the basic plane", U"\u9053\u8def\U0001F600", "道路😀"},
        {"a surrogate", std::u32string{U'a', char32_t(0xD800), U'b'}, "a\uFFFDb"},
        {"above 0x10FFFF", std::u32string{U'a', char32_t(0x110000), char32_t(0xFFFFFFFF), U'b'}, "a\uFFFD\uFFFDb"},
        {"empty", U"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_utf8(c.utf32.c_str()), c.utf8);
        // Holds for the invalid cases too: their utf8 column already contains U+FFFD, which is an
        // ordinary code point and survives the way there and back.
        EXPECT_EQ(take_text(new_utf32_text(c.utf8)), c.utf8);
    }
    struct Bytes {
        std::string utf8;
        std::u32string utf32;
    };
    // Some literals are split because a hex escape runs on through every hex digit: "\xfe"
    // directly followed by b would be read as one longer escape.
    std::vector<Bytes> const broken = {
        {"a\xff\xfe"
         "b",
         U"a\uFFFD\uFFFDb"},
        // A lead byte followed by no continuation keeps the byte after it.
        {"f\xe9.csp", U"f\uFFFD.csp"},
        {"m\xe9\xe9.csp", U"m\uFFFD\uFFFD.csp"},
        {"\xe2\x82"
         "A",
         U"\uFFFD\uFFFDA"},
        // An encoded surrogate: three bytes, none of which begins a code point.
        {"\xed\xa0\x80x", U"\uFFFD\uFFFD\uFFFDx"},
    };
    for (Bytes const& b : broken) {
        EXPECT_EQ(to_utf32(b.utf8), b.utf32);
        EXPECT_EQ(take_text(new_utf32_text(b.utf8)), to_utf8(b.utf32.c_str()));
    }
    EXPECT_EQ(to_utf8(nullptr), "");
}

// A path crosses the interface byte for byte, UTF-8 or not: a byte outside a well-formed sequence
// travels as U+DC00 plus the byte, everything else as its code point.
TEST(PathConversion, KeepsEveryByteOfAPath)
{
    struct Case {
        char const* name;
        std::string path;
        std::u32string utf32;
    };
    // A byte is escaped alone, so 0xFF becomes 0xDCFF. The encoded surrogate and the overlong
    // slash must be escaped rather than decoded: ED B2 80 would decode to 0xDC80, which is itself
    // the escape of the byte 80, and C0 AF would decode to a plain slash. Either way the path
    // would come back with other bytes.
    std::vector<Case> const cases = {
        {"ASCII", "dir/a.csp", U"dir/a.csp"},
        {"UTF-8", "α/道😀.csp", U"α/道😀.csp"},
        {"Latin-1 bytes", "a\xff\xfe.csp", std::u32string{U'a', 0xDCFF, 0xDCFE} + U".csp"},
        {"a truncated sequence", "\xe9\x81/x", std::u32string{0xDCE9, 0xDC81} + U"/x"},
        {"an encoded surrogate", "\xed\xb2\x80", std::u32string{0xDCED, 0xDCB2, 0xDC80}},
        {"an overlong slash", "\xc0\xaf", std::u32string{0xDCC0, 0xDCAF}},
        {"empty", "", U""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(path_to_utf32(c.path), c.utf32);
        EXPECT_EQ(path_from_utf32(c.utf32.c_str()), c.path);
    }
    EXPECT_EQ(path_from_utf32(nullptr), "");
    // The opposite direction cannot keep everything: 0xD800 lies outside the range of escaped
    // bytes and 0x110000 above the last code point, so each is replaced by U+FFFD.
    EXPECT_EQ(path_from_utf32(std::u32string{U'a', 0xD800, 0x110000}.c_str()), "a\uFFFD\uFFFD")
        << "what is neither a code point nor an escaped byte";

    // A fixed seed gives the same paths on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string path(random() % 12, '\0');
        // Bytes run from 1 to 255. Zero is left out because the way back reads a null-terminated
        // string and would stop there.
        for (char& byte : path)
            byte = static_cast<char>(1 + random() % 255);
        ASSERT_EQ(path_from_utf32(path_to_utf32(path).c_str()), path);
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP::Testing
