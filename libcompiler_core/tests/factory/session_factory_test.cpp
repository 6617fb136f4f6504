/*
 * Checks how a file gets its session: the extension picks a generator, a default one serves
 * extensions without a registration, and an archive is recognised by its content. The generators
 * are constants at namespace scope, and the tests compare their addresses to see which one was
 * chosen. Sessions that count themselves show that a finished or failed load leaves none alive.
 * The last test holds four loads at a common point to show that they overlap.
 */
#include <condition_variable>
#include <thread>

#include "errors/compiler_error.h"
#include "factory/factory_fixture.h"
#include "sessions/input_file_archive.h"
#include "sessions/session_factory.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

// Counts the sessions alive.
class CountedSession : public TestSession {
public:
    static inline std::atomic<int> alive{0};
    CountedSession() { ++alive; }
    ~CountedSession() override { --alive; }
};

// Both make the same type of session, so only the address tells which one a lookup returned.
SessionFactory::SimpleGenerator<TestSession> const first_generator;
SessionFactory::SimpleGenerator<TestSession> const second_generator;
SessionFactory::SimpleGenerator<CountedSession> const counted_generator;

using SessionFactoryTest = Testing::ScratchFolder;

TEST_F(SessionFactoryTest, TheFirstRegistrationStaysAndExtensionsMatchExactly)
{
    SessionFactory::register_generator(".csp", first_generator);
    // The second registration is ignored rather than replacing the first or raising an error.
    SessionFactory::register_generator(".csp", second_generator);
    EXPECT_EQ(SessionFactory::generator_for_extension(".csp"), &first_generator);
    EXPECT_EQ(SessionFactory::generator_for_extension(".CSP"), nullptr);
    // Without a generator the result is null, not an exception.
    EXPECT_EQ(SessionFactory::create_session_for_extension(""), nullptr);
    EXPECT_NE(SessionFactory::create_session_for_file_path("/a/b.csp"), nullptr);
}

TEST_F(SessionFactoryTest, ExtensionsOfPaths)
{
    struct Row {
        char const* path;
        char const* extension;
    };
    // Only the last dot of the last path component counts: "a.tar.csp" gives ".csp", while the dot
    // in "x.d/a" belongs to a folder. A leading dot counts too, so ".csp" is all extension, but
    // "." and ".." have none.
    for (Row const& row : {Row{"a.csp", ".csp"}, Row{"x.d/a", ""}, Row{".csp", ".csp"}, Row{"a.tar.csp", ".csp"},
                           Row{".", ""}, Row{"..", ""}, Row{"a.", "."}, Row{"dir.x/", ""}})
        EXPECT_EQ(SessionFactory::extension_of(row.path), row.extension) << row.path;
}

TEST_F(SessionFactoryTest, OtherExtensionsLoadThroughTheDefaultGenerator)
{
    // This must come before a default generator is set, as the load would otherwise succeed.
    EXPECT_EQ(Testing::message_of([&] { SessionFactory::load_file_into_session(write("script.unknown", "assert A")); }),
              "No session type is registered for the file extension \".unknown\".");
    SessionFactory::register_generator(".csp", second_generator);
    SessionFactory::set_default_generator(counted_generator);
    EXPECT_EQ(SessionFactory::default_generator(), &counted_generator);
    for (char const* name : {"script.unknown", "script"}) {
        auto const [session, warnings] = SessionFactory::load_file_into_session(write(name, "assert A"));
        // The session of the previous round has died with its loop body, so exactly one is alive,
        // made by the default generator.
        EXPECT_EQ(CountedSession::alive, 1) << name;
        EXPECT_EQ(session->loaded_files().first, path(name));
    }
    EXPECT_EQ(CountedSession::alive, 0);
}

TEST_F(SessionFactoryTest, AFailedLoadRaisesTheErrorAndLeavesNoSession)
{
    SessionFactory::set_default_generator(counted_generator);
    // The bad statement is on the second line, hence the ":2" in the message.
    std::string const broken = write("broken.csp", "assert A\nnonsense");
    EXPECT_EQ(Testing::message_of([&] { SessionFactory::load_file_into_session(broken); }),
              broken + ":2: unexpected nonsense");
    EXPECT_EQ(CountedSession::alive, 0);
}

TEST_F(SessionFactoryTest, AnArchiveLoadsWhateverItsExtension)
{
    // Only ".test" is registered here: the type must come from the archived main.test, not from
    // the archive's own ".csp".
    SessionFactory::register_generator(".test", counted_generator);
    TestSession original;
    original.load_file(write("main.test", "assert A"));
    std::string const archive = path("archive.csp");
    InputFileArchive::save(archive, original);
    auto const [session, warnings] = SessionFactory::load_file_into_session(archive);
    EXPECT_EQ(session->loaded_files(), original.loaded_files());
}

// Each load waits until all four have started: the loads must run outside the factory's lock.
class GatheringSession : public TestSession {
public:
    static inline std::mutex mutex;
    static inline std::condition_variable started;
    static inline int loading = 0;

    Warnings load_file(std::string const& path) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++loading;
        started.notify_all();
        // Waiting releases the mutex, so the other loads can come in and count themselves. The
        // time limit turns loads that block one another into a failure instead of a hang.
        bool const gathered = started.wait_for(lock, std::chrono::seconds(60), [] { return loading >= 4; });
        EXPECT_TRUE(gathered) << "the loads ran one after another";
        // Released before the real load, so that the loads themselves can overlap too.
        lock.unlock();
        return TestSession::load_file(path);
    }
};

SessionFactory::SimpleGenerator<GatheringSession> const gathering_generator;

TEST_F(SessionFactoryTest, LoadsRunAtOnce)
{
    SessionFactory::register_generator(".gather", gathering_generator);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(write("script" + std::to_string(i) + ".gather", "assert A" + std::to_string(i)));
    std::vector<std::unique_ptr<Session>> sessions(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element of a vector sized beforehand, so no lock is needed.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { sessions[i] = SessionFactory::load_file_into_session(paths[i]).first; });
    for (std::thread& thread : threads)
        thread.join();
    // Script i asserts "Ai", so a session that ended up with another thread's path would show
    // here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<TestSession&>(*sessions[i]).assertion_texts(),
                  std::vector<std::string>{"A" + std::to_string(i)});
}

} // namespace
} // namespace Corvane::ProcessCompiler
