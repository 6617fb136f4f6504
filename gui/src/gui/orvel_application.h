#pragma once

// The application object of the graphical program, and its handling of termination signals: SIGINT,
// SIGHUP, SIGTERM and SIGQUIT close all main windows in the orderly way of the Quit action (each
// window cancels its actions and closes once they have ended). A signal ignored when the program
// started (SIGHUP under nohup) stays ignored.

#include <QApplication>

namespace Corvane::GUI {

// Made once by the program's start-up, on the main thread.
class OrvelApplication : public QApplication {
public:
    OrvelApplication(int& argc, char** argv);
    ~OrvelApplication() override;
};

// Asks every shown window to close, each on its own, as Quit (menu and console command) and the
// termination signals do: a main window whose actions still run cancels them and closes once they have
// ended, and the windows after it are asked all the same. GUI thread only.
void close_all_windows();

} // namespace Corvane::GUI

// Installs signal_canceller for each of SIGINT, SIGHUP, SIGTERM and SIGQUIT, in this order, unless the
// signal is ignored. Called once the application object exists, on the GUI thread.
void setup_kill_handler();
// The handler: only records the signal, for the GUI thread to close all windows.
void signal_canceller(int signal_number);
