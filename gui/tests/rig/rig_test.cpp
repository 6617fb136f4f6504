// The rig itself, offscreen: the environment every GUI test program runs in, a window's picture, and
// the X server of a program's own, which ends with the program however the program ends.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/solarized_light_theme.h"
#include "pictures.h"
#include "theme_sample_window.h"

namespace Corvane::GUI {
namespace {

TEST(GUITestRig, RunsOffscreenInAFreshSettingsFolderInTheCLocale)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_STREQ(std::getenv("LANG"), "C.UTF-8");
    EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    EXPECT_EQ(QLocale().name(), QStringLiteral("C"));

    // QSettings keeps its file in this run's folder, which nothing else has written to.
    QString const config = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(config.startsWith(QDir::tempPath()) || config.startsWith(QStringLiteral("/tmp")))
        << config.toStdString();
    QSettings settings;
    EXPECT_TRUE(settings.fileName().startsWith(config + QLatin1Char('/'))) << settings.fileName().toStdString();
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST(GUITestRig, AShownWindowIsPictured)
{
    SolarizedLightTheme::activate();
    Testing::ThemeSampleWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString const path = Testing::save_picture(window, 65, QStringLiteral("theme_offscreen"));
    ASSERT_FALSE(path.isEmpty());
    QImage const picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatioF());
    EXPECT_EQ(QColor(picture.pixel(1, 1)), Theme::instance()->base_color());
}

// Run only as the child of the test below: says it is running, then waits to be killed.
TEST(GUITestRig, WaitsToBeKilled)
{
    if (std::getenv("CORVANE_RIG_WAIT_TO_BE_KILLED") == nullptr)
        GTEST_SKIP() << "run by the test of the own X server";
    std::fputs("running\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// The processes whose parent is this one.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        // The name is in brackets and may hold spaces: it ends at the last ')'.
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        if (rest >> state >> parent && parent == ::getpid())
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// This process's environment with the given variables set, made before a fork: the child of a process
// that may run threads calls only functions safe between fork and exec, and setenv is none.
std::vector<std::string> environment_with(std::vector<std::pair<std::string, std::string>> const& set)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view const text(*entry);
        if (std::none_of(set.begin(), set.end(), [text](auto const& variable) {
                return text.starts_with(variable.first + '=');
            }))
            entries.emplace_back(text);
    }
    for (auto const& [name, value] : set)
        entries.push_back(name + '=' + value);
    return entries;
}

// A program on an X server of its own that is killed leaves no server behind. This process takes in
// the orphans of its children, so the server, once orphaned, is one of its children until it ends.
void kill_a_program_on_an_own_x_server()
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Only while this test needs it: later orphans go to this process's own reaper again.
    struct SubreaperEnd {
        ~SubreaperEnd() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const subreaper_end;
    // Children already here (an X server of this program's own) are none of the test's.
    std::vector<pid_t> const before = children();
    auto const new_children = [&before] {
        std::vector<pid_t> found = children();
        std::erase_if(found,
                      [&before](pid_t pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
        return found;
    };
    std::vector<std::string> environment =
        environment_with({{"CORVANE_GUI_TEST_SCREEN", "640x480"}, {"CORVANE_RIG_WAIT_TO_BE_KILLED", "1"}});
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment)
        environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    char name[] = "rig";
    char filter[] = "--gtest_filter=GUITestRig.WaitsToBeKilled";
    char* const arguments[] = {name, filter, nullptr};
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    pid_t const program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::execve("/proc/self/exe", arguments, environment_pointers.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string said;
    pollfd readable{ends[0], POLLIN, 0};
    char character = 0;
    while (::poll(&readable, 1, 60000) > 0 && ::read(ends[0], &character, 1) == 1)
        if ((said += character).ends_with("running\n"))
            break;
    ::close(ends[0]);
    bool const running = said.ends_with("running\n");
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    if (!running)
        GTEST_SKIP() << "no X server could be started: " << said;
    // The server is told of its parent's death by a signal: a few seconds' grace, then any left is a fault.
    std::vector<pid_t> left = new_children();
    for (int look = 0; look < 100 && !left.empty(); ++look) {
        for (pid_t const pid : left)
            ::waitpid(pid, nullptr, WNOHANG);
        ::usleep(50000);
        left = new_children();
    }
    EXPECT_TRUE(left.empty()) << left.size() << " process(es) left behind";
    for (pid_t const pid : left) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(GUITestRig, TheOwnXServerEndsWhenTheProgramIsKilled)
{
    kill_a_program_on_an_own_x_server();
    // The test leaves this process no subreaper, whether it passed, failed or was skipped.
    int subreaper = -1;
    ASSERT_EQ(::prctl(PR_GET_CHILD_SUBREAPER, &subreaper), 0);
    EXPECT_EQ(subreaper, 0);
}

} // namespace
} // namespace Corvane::GUI
