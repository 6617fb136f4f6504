// The entry of orvel4, the graphical program: it prepares the process and the toolkit, starts the
// engine, makes the CSPM generator the session factory's default, builds the application object,
// checks the command line, loads the saved options, starts the CSPM run-time, hands task events to
// the GUI and opens the session window. When the last window has closed it saves the options and
// shuts the libraries down in the reverse order.
//
// Usage: orvel4 [csp_file]   (after the toolkit's own options, such as -style)

#include <cstdlib>
#include <exception>
#include <iostream>

#include <unistd.h>

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCodec>

#include "core/auto_update/auto_updater.h"
#include "core/options.h"
#include "core/solarized_light_theme.h"
#include "core/task_monitor.h"
#include "cspm/csp_session.h"
#include "cspm/library.h"
#include "gui/orvel_application.h"
#include "gui/session_window.h"
#include "pretty_printer/pretty_printer.h"
#include "runtime/build_identifier.h"
#include "runtime/library.h"
#include "runtime/task_monitor.h"
#include "sessions/session_factory.h"

namespace {

// The release number shown before the engine's build identifier in the version text.
char const* const release_number = "4.2.7";
// The settings store is <config>/Corvane/Orvel.conf ($XDG_CONFIG_HOME, else ~/.config).
char const* const organisation_name = "Corvane";
char const* const organisation_domain = "corvane.example";

// The longest path of the executable that is read; one more byte holds the terminator.
constexpr ssize_t executable_path_limit = 2055;

// Where the toolkit's plug-ins lie in an installation whose libraries are not beside the program.
void choose_plugin_folder()
{
    char path[executable_path_limit + 1];
    ssize_t const length = ::readlink("/proc/self/exe", path, executable_path_limit);
    if (length < 0) {
        std::cerr << "abort: failed to read process name" << std::endl;
        std::abort();
    }
    path[length] = '\0';
    QString const executable = QString::fromLocal8Bit(path, static_cast<int>(length));
    QString const folder = executable.left(executable.lastIndexOf(QLatin1Char('/')));
    if (QFileInfo::exists(folder + QStringLiteral("/libcorvane_gui.so")))
        return;
    // Only a folder that is there: with the system's Qt (Debian's) the plug-ins are in the system's
    // folder, and a list naming a missing one would leave the toolkit without its platform plug-in.
    QString const plugins = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/../lib/qt_plugins");
    if (QFileInfo(plugins).isDir())
        QCoreApplication::setLibraryPaths({plugins});
}

void make_cspm_the_default_generator()
{
    using Corvane::ProcessCompiler::SessionFactory;
    std::string const extension = Corvane::ProcessCompiler::CSP::CSPSession::extension();
    if (SessionFactory::Generator const* generator = SessionFactory::generator_for_extension(extension))
        SessionFactory::set_default_generator(*generator);
}

} // namespace

int main(int argc, char** argv)
{
    // A locale that the environment names but the system lacks falls back to the classic one.
    std::cout.imbue(Corvane::PrettyPrinter::user_locale());
    std::cerr.imbue(Corvane::PrettyPrinter::user_locale());
    // An empty value is a choice too.
    if (std::getenv("QT_XKB_CONFIG_ROOT") == nullptr)
        ::setenv("QT_XKB_CONFIG_ROOT", "/usr/share/X11/xkb", 1);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
    choose_plugin_folder();

    Corvane::library_post_dynamic_load();
    Corvane::library_init(&argc, &argv);
    make_cspm_the_default_generator();

    Corvane::GUI::OrvelApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvel"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(organisation_name));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organisation_domain));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1 (%2)")
                                                .arg(QString::fromLatin1(release_number))
                                                .arg(QString::fromStdString(Corvane::build_identifier())));
    // The plug-in folders stay: image formats (JPEG among them, for saving graphs) load from them on
    // first use, long after the platform plug-in.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);

    QStringList const arguments = QCoreApplication::arguments();
    if (arguments.size() > 2) {
        std::cerr << "Too many arguments specified" << std::endl;
        std::cerr << "Usage: `orvel4 [csp_file]`" << std::endl;
        Corvane::library_exit();
        return 1;
    }
    Corvane::GUI::initialise_options();
    Corvane::GUI::load_options();
    try {
        Corvane::ProcessCompiler::CSP::library_init(&argc, &argv);
    } catch (std::exception const& error) {
        // A command line the evaluator's options cannot be read from.
        std::cerr << error.what() << std::endl;
        Corvane::library_exit();
        return 1;
    }

    // The engine's registry owns the monitor from here on.
    Corvane::TaskMonitor::set_shared_task_monitor(static_cast<Corvane::TaskMonitor*>(new Corvane::GUI::TaskMonitor));
    Corvane::GUI::SolarizedLightTheme::activate();
    Corvane::GUI::AutoUpdater::activate();

    // The window deletes itself when it closes.
    Corvane::GUI::SessionWindow* const window =
        arguments.size() == 2 ? new Corvane::GUI::SessionWindow(arguments[1]) : new Corvane::GUI::SessionWindow(true);
    window->show();

    int const status = QCoreApplication::exec();

    Corvane::GUI::save_options();
    Corvane::ProcessCompiler::CSP::library_exit();
    Corvane::library_exit();
    return status;
}
